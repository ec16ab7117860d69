// The economy pass against its definition: for every city in row-major order,
// CollectIncome then ChooseCityAction, each looking its capital up afresh.
// Worlds taken from real runs have many states and cities far from their capitals.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/Fixture.h"
#include "tick/Economy.h"
#include "driver/RunTick.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

std::string Campaigns(const World& world) {
  std::string out;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Pohod& p = world.Pohody[r][c];
      out += std::to_string(p.Active) + "," + std::to_string(p.TargetRow) + "," + std::to_string(p.TargetCol) + "," +
             std::to_string(p.Troops) + "\n";
    }
  }
  return out;
}

struct RunRow {
  const char* label;
  int32_t n, m;
  uint32_t seed;
  int ticks;  // run before the pass is compared
};

// Rows print by their label in test listings.
void PrintTo(const RunRow& row, std::ostream* os) { *os << row.label; }

class EconomyPass : public ::testing::TestWithParam<RunRow> {};

TEST_P(EconomyPass, EqualsCityByCityTurns) {
  const RunRow& row = GetParam();
  auto world = std::make_unique<World>();
  world->N = row.n;
  world->M = row.m;
  Rng rng(row.seed);
  GenerateWorld(*world, rng);
  testing::MemoryLog memory;
  for (int k = 0; k < row.ticks; ++k) RunTick(*world, rng, memory, nullptr);

  auto byCity = std::make_unique<World>(*world);
  Rng cityRng = rng;
  RunEconomy(*world, rng);
  for (int32_t i = 1; i <= byCity->N; ++i) {
    for (int32_t j = 1; j <= byCity->M; ++j) {
      CollectIncome(*byCity, i, j);
      ChooseCityAction(*byCity, cityRng, i, j);
    }
  }
  EXPECT_EQ(rng.State(), cityRng.State());
  EXPECT_TRUE(FormatDump(*world, rng.State()) == FormatDump(*byCity, cityRng.State()));
  EXPECT_TRUE(Campaigns(*world) == Campaigns(*byCity));
}

INSTANTIATE_TEST_SUITE_P(Runs, EconomyPass,
                         ::testing::Values(RunRow{"Fresh20x30", 20, 30, 777, 0}, RunRow{"Tick25Of20x30", 20, 30, 777, 25},
                                           RunRow{"Tick60Of7x13", 7, 13, 5, 60}, RunRow{"Tick40Of1x50", 1, 50, 10, 40},
                                           RunRow{"Tick30Of200x1", 200, 1, 8, 30}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
