// The tick driver: six passes always run to the end, every Size is cleared
// for the recount, the log is flushed after every tick, and a failed write
// costs no line and leaves no half-done tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/Fixture.h"
#include "driver/RunTick.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

std::unique_ptr<World> Generated(int32_t n, int32_t m, Rng& rng) { return testing::GeneratedWorld(n, m, rng); }

// Records where each write to the file ended, and fails while `failing` is set.
class RecordingSink : public LogSink {
 public:
  RecordingSink(std::string& out, std::vector<std::size_t>& ends, const bool& failing)
      : out_(out), ends_(ends), failing_(failing) {}
  long Write(const char* data, std::size_t size) override {
    if (failing_) return -ENOSPC;
    out_.append(data, size);
    ends_.push_back(out_.size());
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
  std::vector<std::size_t>& ends_;
  const bool& failing_;
};

using testing::CountingCanvas;

// A 1 x 1 map is one state from the start: the first tick ends the run, the
// one place where this is checked for every way a tick is run.
struct OneCityRow {
  const char* label;
  uint32_t firstSeed, seeds;
  bool drawn;
};
void PrintTo(const OneCityRow& row, std::ostream* os) { *os << row.label; }

class OneCityMap : public ::testing::TestWithParam<OneCityRow> {};

TEST_P(OneCityMap, EndsInTheFirstTick) {
  const OneCityRow& row = GetParam();
  for (uint32_t seed = row.firstSeed; seed < row.firstSeed + row.seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    auto world = Generated(1, 1, rng);
    testing::MemoryLog memory;
    CountingCanvas canvas;
    const TickResult result = RunTick(*world, rng, memory, row.drawn ? &canvas : nullptr);
    EXPECT_TRUE(result.GameOver);
    EXPECT_EQ(result.LeaderSize, 1);
    EXPECT_TRUE(result.LogWritten);
    EXPECT_EQ(world->TicksDone, 1u);
    EXPECT_EQ(world->Gos[1][1].Size, 1);
    ASSERT_EQ(memory.Lines().size(), 1u);  // the first leader, with an empty previous name
    if (row.drawn) {
      EXPECT_EQ(canvas.cells, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, OneCityMap,
                         ::testing::Values(OneCityRow{"Seeds0To49", 0, 50, false},
                                           OneCityRow{"HighSeeds", 4294967246u, 50, false},
                                           OneCityRow{"DrawnSeeds0To9", 0, 10, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RunTick, QuietTickStillRecountsSizes) {
  // Nobody can march (no warriors at the start), yet Size is cleared and counted again.
  auto world = testing::MakeWorld(2, 2);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 2; ++c) world->Gos[r][c].Size = 7;
  Rng rng(11);
  testing::MemoryLog memory;
  RunTick(*world, rng, memory, nullptr);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 2; ++c) EXPECT_EQ(world->Gos[r][c].Size, 1) << r << "," << c;
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 2; ++c) EXPECT_EQ(world->Pohody[r][c].Active, 0) << r << "," << c;
}

TEST(ClearSizes, ClearsTheGivenRowsOfTheMapOnly) {
  auto world = testing::MakeWorld(4, 3);
  for (int32_t r = 0; r <= 5; ++r)
    for (int32_t c = 0; c <= 4; ++c) world->Gos[r][c].Size = 10 * r + c;
  ClearSizes(*world, 2, 3);
  for (int32_t r = 0; r <= 5; ++r) {
    for (int32_t c = 0; c <= 4; ++c) {
      const bool cleared = r >= 2 && r <= 3 && c >= 1 && c <= 3;
      EXPECT_EQ(world->Gos[r][c].Size, cleared ? 0 : 10 * r + c) << r << "," << c;
    }
  }
}

TEST(RunTick, FlushesTheLogAfterEveryTick) {
  Rng rng(777);
  auto world = Generated(20, 30, rng);
  std::string written;
  std::vector<std::size_t> ends;
  bool failing = false;
  EventLog log;
  testing::UseSink(log, std::make_unique<RecordingSink>(written, ends, failing), "Srag.log");
  for (int tick = 0; tick < 10; ++tick) {
    RunTick(*world, rng, log, nullptr);
    EXPECT_EQ(log.PendingBytes(), 0u) << "tick " << tick;
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n") << "tick " << tick;
  }
}

TEST(RunTick, FailedWritesLeaveTheTickWholeAndLoseNoLine) {
  // The same run twice: once with a working log, once with a log that fails in
  // ticks 2 to 4. Worlds and the final log must be the same.
  constexpr uint32_t kSeed = 777;
  Rng goodRng(kSeed), badRng(kSeed);
  auto good = Generated(20, 30, goodRng);
  auto bad = Generated(20, 30, badRng);
  testing::MemoryLog reference;
  std::string written;
  std::vector<std::size_t> ends;
  bool failing = false;
  EventLog log;
  testing::UseSink(log, std::make_unique<RecordingSink>(written, ends, failing), "disk/Srag.log");
  for (int tick = 1; tick <= 8; ++tick) {
    failing = tick >= 2 && tick <= 4;
    RunTick(*good, goodRng, reference, nullptr);
    const TickResult result = RunTick(*bad, badRng, log, nullptr);
    EXPECT_EQ(result.LogWritten, !failing) << "tick " << tick;
    if (failing) {
      EXPECT_NE(log.LastError().find("disk/Srag.log"), std::string::npos);
    }
    ASSERT_EQ(FormatDump(*bad, badRng.State()), FormatDump(*good, goodRng.State())) << "tick " << tick;
  }
  EXPECT_TRUE(written == reference.Text()) << written.size() << " vs " << reference.Text().size() << " bytes";
}

// A reader following the file must only ever see whole ticks, also when one
// tick's lines outgrow the log's buffer (the second tick of this 200 x 200 run
// writes about 1.4 MB).
TEST(RunTick, FileHoldsWholeTicksOnTheLargestMap) {
  Rng rng(1);
  auto world = Generated(200, 200, rng);
  std::string written;
  std::vector<std::size_t> ends;
  bool failing = false;
  EventLog log;
  testing::UseSink(log, std::make_unique<RecordingSink>(written, ends, failing), "Srag.log");
  std::vector<std::size_t> tickEnds;
  for (int tick = 0; tick < 3; ++tick) {
    RunTick(*world, rng, log, nullptr);
    tickEnds.push_back(written.size());
  }
  for (std::size_t end : ends) {
    const bool atTickEnd = std::find(tickEnds.begin(), tickEnds.end(), end) != tickEnds.end();
    EXPECT_TRUE(atTickEnd) << "a write ended at byte " << end << ", inside a tick";
  }
}

}  // namespace
}  // namespace virmal
