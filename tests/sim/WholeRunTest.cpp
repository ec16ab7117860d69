// Whole runs from generation: the invariants after every tick, over many seeds
// and map shapes, and runs that repeat exactly.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "sim/CheckedRun.h"
#include "support/Fixture.h"
#include "driver/RunTick.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal::testing {
namespace {

// One map size with the number of seeds to try, counted from 0, and the most ticks for each. The
// largest map gets few of both, as every tick checks all its cities.
struct Shape {
  const char* label;
  int32_t n, m;
  uint32_t seeds;
  uint64_t tickLimit;
};
void PrintTo(const Shape& p, std::ostream* os) { *os << p.label; }

class WholeRun : public ::testing::TestWithParam<Shape> {};

TEST_P(WholeRun, InvariantsHoldAfterEveryTick) {
  const Shape& s = GetParam();
  for (uint32_t seed = 0; seed < s.seeds; ++seed) {
    const RunReport report = RunChecked({s.n, s.m, seed, s.tickLimit});
    // The assertion leaves the test at the first failing seed and names it, so that run can be
    // repeated alone.
    ASSERT_EQ(report.failure, "") << s.n << " x " << s.m << " seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, WholeRun,
                         ::testing::Values(Shape{"OneByOne", 1, 1, 30, 5}, Shape{"Row1x9", 1, 9, 20, 400},
                                           Shape{"Column9x1", 9, 1, 20, 400}, Shape{"Square3x3", 3, 3, 30, 400},
                                           Shape{"Row1x200", 1, 200, 5, 300}, Shape{"Column200x1", 200, 1, 5, 300},
                                           Shape{"Map20x30", 20, 30, 10, 300}, Shape{"Map200x200", 200, 200, 2, 3}),
                         [](const auto& info) { return std::string(info.param.label); });

// Log bytes and dumps after every tick of one run, drawn or not.
std::string Trace(int32_t n, int32_t m, uint32_t seed, int ticks, MapCanvas* canvas) {
  // A null canvas means an undrawn run.
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  world->CellW = 7;
  world->CellH = 5;
  Rng rng(seed);
  GenerateWorld(*world, rng);
  MemoryLog log;
  std::string trace;
  for (int t = 0; t < ticks; ++t) {
    const bool over = RunTick(*world, rng, log, canvas).GameOver;
    // The dump takes in the generator's state, so one extra random draw shows up even if the world
    // is still the same.
    trace += FormatDump(*world, rng.State());
    if (over) break;
  }
  // The log is added once, after the dumps, since it holds the lines of all ticks.
  return trace + log.Text();
}


TEST(WholeRunRepeats, SameSeedSameRunWhetherDrawnOrNot) {
  const std::string headless = Trace(20, 30, 777, 60, nullptr);
  EXPECT_EQ(Trace(20, 30, 777, 60, nullptr), headless);
  CountingCanvas canvas;
  EXPECT_EQ(Trace(20, 30, 777, 60, &canvas), headless);
  // A 20 x 30 map has 600 cities, so 60 ticks must make more than 36,000 calls. This shows that
  // the canvas was really used.
  EXPECT_GT(canvas.Calls(), 60 * 600);
  // Another seed must change the trace, or the equalities above would prove little.
  EXPECT_NE(Trace(20, 30, 778, 60, nullptr), headless);
}

}  // namespace
}  // namespace virmal::testing
