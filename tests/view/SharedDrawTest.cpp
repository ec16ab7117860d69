// The headless drawing pass shared by threads against the row-major one: the
// garrisons cleared, the end of the run seen, and the same leader found, the
// later of equal capitals winning also when they lie in different row blocks.
#include <gtest/gtest.h>

#include <functional>

#include "support/Fixture.h"
#include "view/View.h"
#include "world/Dump.h"

namespace virmal {
namespace {

using testing::MakeWorld;

constexpr int32_t kRows = 24, kCols = 3;  // three blocks of eight rows

struct DrawRow {
  const char* label;
  std::function<void(World&)> set;
};

void PrintTo(const DrawRow& row, std::ostream* os) { *os << row.label; }

class SharedDraw : public ::testing::TestWithParam<DrawRow> {};

TEST_P(SharedDraw, EqualsTheRowMajorPass) {
  for (int threads : {1, 2, 4}) {
    auto ordered = MakeWorld(kRows, kCols);
    GetParam().set(*ordered);
    auto shared = std::make_unique<World>(*ordered);
    TickState orderedTick, sharedTick;
    // A leader from an earlier tick must be replaced, never kept by accident.
    ordered->BiggestName = shared->BiggestName = StateName::From("old");
    DrawMap(*ordered, orderedTick, nullptr);
    Workers workers(threads);
    DrawMapInParallel(*shared, sharedTick, workers);
    EXPECT_TRUE(FormatDump(*shared, 0) == FormatDump(*ordered, 0)) << threads << " threads";
    EXPECT_EQ(sharedTick.GameOver, orderedTick.GameOver);
    EXPECT_EQ(sharedTick.LeaderSize, orderedTick.LeaderSize);
  }
}

void NotCapitals(World& world) {
  for (int32_t r = 1; r <= kRows; ++r) {
    for (int32_t c = 1; c <= kCols; ++c) world.Gos[r][c].IsCapital = false;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, SharedDraw,
    ::testing::Values(
        DrawRow{"AllEqualTheLastWins", [](World&) {}},
        DrawRow{"EqualLeadersInTheFirstAndLastBlock",
                [](World& w) {
                  w.Gos[2][1].Size = 9;
                  w.Gos[23][3].Size = 9;
                  w.Gos[12][2].Size = 8;
                }},
        DrawRow{"BiggestInTheMiddleBlock",
                [](World& w) {
                  w.Gos[12][2].Size = 30;
                  w.Gos[20][1].Size = 29;
                }},
        DrawRow{"LastBlockWithoutCapitals",
                [](World& w) {
                  for (int32_t r = 17; r <= kRows; ++r) {
                    for (int32_t c = 1; c <= kCols; ++c) w.Gos[r][c].IsCapital = false;
                  }
                }},
        DrawRow{"NoCapitalsKeepTheOldLeader", NotCapitals},
        DrawRow{"SizeZeroCapitalsStillLead",
                [](World& w) {
                  for (int32_t r = 1; r <= kRows; ++r) {
                    for (int32_t c = 1; c <= kCols; ++c) w.Gos[r][c].Size = 0;
                  }
                }},
        DrawRow{"NegativeGarrisonsAndTheEnd",
                [](World& w) {
                  w.Gos[3][1].Warriors = -5;
                  w.Gos[19][3].Warriors = -1;
                  w.Gos[19][3].Size = kRows * kCols;  // owns the map
                }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
