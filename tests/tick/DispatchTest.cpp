// Troop dispatch: the direction cycle, the edge test before the neighbour is
// looked at, states told apart by capital position, and the army's size.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "support/Fixture.h"
#include "tick/Economy.h"

namespace virmal {
namespace {

using testing::MakeWorld;

constexpr int kUp = 1, kLeft = 2, kRight = 4, kDown = 8;  // neighbours of the home's own state

uint32_t SeedWhere(const std::function<bool(Rng&)>& wanted) {
  for (uint32_t seed = 0;; ++seed) {
    Rng probe(seed);
    if (wanted(probe)) return seed;
  }
}

struct CycleRow {
  const char* label;
  int32_t n, m, i, j;
  int d0;
  int own;  // kUp | kLeft | ...
  int32_t wantRow, wantCol;  // 0, 0: no campaign
};

// Rows print by their label in test listings.
void PrintTo(const CycleRow& row, std::ostream* os) { *os << row.label; }

class DirectionCycle : public ::testing::TestWithParam<CycleRow> {};

TEST_P(DirectionCycle, FirstQualifyingDirectionTakesTheCampaign) {
  const CycleRow& row = GetParam();
  auto world = MakeWorld(row.n, row.m);
  Gostvo& home = world->Gos[row.i][row.j];
  home.Warriors = 100;
  const struct {
    int bit;
    int32_t r, c;
  } around[] = {{kUp, row.i - 1, row.j}, {kLeft, row.i, row.j - 1}, {kRight, row.i, row.j + 1}, {kDown, row.i + 1, row.j}};
  for (const auto& n : around) {
    if (!(row.own & n.bit)) continue;
    Gostvo& neighbour = world->Gos[n.r][n.c];
    neighbour.IsCapital = false;
    neighbour.CapRow = row.i;
    neighbour.CapCol = row.j;
  }
  constexpr uint32_t kSeed = 31337;
  Rng rng(kSeed);
  SendTroops(*world, rng, row.i, row.j, row.d0, row.d0);
  const Pohod& campaign = world->Pohody[row.i][row.j];
  if (row.wantRow == 0) {
    EXPECT_EQ(campaign.Active, 0);
    EXPECT_EQ(campaign.Troops, 0);
    EXPECT_EQ(home.Warriors, 100);
    EXPECT_EQ(rng.State(), kSeed) << "no Random(6) without a target";
    return;
  }
  Rng probe(kSeed);
  const auto x = static_cast<int32_t>(probe.Random(6));
  EXPECT_EQ(campaign.Active, 1);
  EXPECT_EQ(campaign.TargetRow, row.wantRow);
  EXPECT_EQ(campaign.TargetCol, row.wantCol);
  EXPECT_EQ(campaign.Troops, 100 - x);
  EXPECT_EQ(home.Warriors, x);
  EXPECT_EQ(rng.State(), probe.State());
  // The target is not changed here.
  EXPECT_EQ(world->Gos[row.wantRow][row.wantCol].Warriors, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DirectionCycle,
    ::testing::Values(
        // (1, 1): up and left lead off the map (onto blank border records, which must not count as foes).
        CycleRow{"Corner11Up", 3, 3, 1, 1, 0, 0, 1, 2}, CycleRow{"Corner11UpRightOwn", 3, 3, 1, 1, 0, kRight, 2, 1},
        CycleRow{"Corner11Left", 3, 3, 1, 1, 1, 0, 1, 2}, CycleRow{"Corner11Down", 3, 3, 1, 1, 3, 0, 2, 1},
        CycleRow{"Corner11AllOwn", 3, 3, 1, 1, 0, kRight | kDown, 0, 0},
        // (N, M): right and down lead off the map.
        CycleRow{"CornerNMRight", 3, 3, 3, 3, 2, 0, 2, 3}, CycleRow{"CornerNMRightUpOwn", 3, 3, 3, 3, 2, kUp, 3, 2},
        CycleRow{"CornerNMDown", 3, 3, 3, 3, 3, 0, 2, 3},
        CycleRow{"CornerNMAllOwn", 3, 3, 3, 3, 1, kUp | kLeft, 0, 0},
        CycleRow{"CentreUp", 3, 3, 2, 2, 0, 0, 1, 2}, CycleRow{"CentreLeft", 3, 3, 2, 2, 1, 0, 2, 1},
        CycleRow{"CentreRight", 3, 3, 2, 2, 2, 0, 2, 3}, CycleRow{"CentreDown", 3, 3, 2, 2, 3, 0, 3, 2},
        CycleRow{"CentreUpOwnGoesLeft", 3, 3, 2, 2, 0, kUp, 2, 1},
        CycleRow{"CentreLeftOwnGoesRight", 3, 3, 2, 2, 1, kLeft, 2, 3},
        CycleRow{"CentreDownUpOwnGoesLeft", 3, 3, 2, 2, 3, kDown | kUp, 2, 1},
        CycleRow{"CentreRightDownUpOwnGoesLeft", 3, 3, 2, 2, 2, kRight | kDown | kUp, 2, 1},
        CycleRow{"CentreDownOwnWrapsToUp", 3, 3, 2, 2, 3, kDown, 1, 2},
        CycleRow{"CentreAllOwn", 3, 3, 2, 2, 2, kUp | kLeft | kRight | kDown, 0, 0},
        CycleRow{"OneRowGoesLeft", 1, 3, 1, 2, 0, 0, 1, 1}, CycleRow{"OneRowRightFromDown", 1, 3, 1, 3, 3, 0, 1, 2},
        CycleRow{"OneColumnGoesDown", 3, 1, 2, 1, 1, 0, 3, 1}, CycleRow{"OneColumnUp", 3, 1, 3, 1, 2, 0, 2, 1},
        CycleRow{"OneCityUp", 1, 1, 1, 1, 0, 0, 0, 0}, CycleRow{"OneCityLeft", 1, 1, 1, 1, 1, 0, 0, 0},
        CycleRow{"OneCityRight", 1, 1, 1, 1, 2, 0, 0, 0}, CycleRow{"OneCityDown", 1, 1, 1, 1, 3, 0, 0, 0},
        // On a 200 x 200 map the neighbours at index 201 are border records.
        CycleRow{"LargestMapCorner", 200, 200, 200, 200, 2, kUp, 200, 199}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SendTroops, SameNameOfAnotherStateIsATarget) {
  // Targets are told by capital position, not by name.
  auto world = MakeWorld(2, 2);
  world->Gos[1][2].Name = world->Gos[1][1].Name;
  world->Gos[1][1].Warriors = 5;
  Rng rng(1);
  SendTroops(*world, rng, 1, 1, 2, 2);
  EXPECT_EQ(world->Pohody[1][1].Active, 1);
  EXPECT_EQ(world->Pohody[1][1].TargetCol, 2);
  EXPECT_EQ(world->Pohody[1][1].Troops, 5);
  EXPECT_EQ(world->Gos[1][1].Warriors, 0);
}

TEST(SendTroops, PointingAtAnotherCityOfTheSameCapitalIsOwnState) {
  // Neither home nor neighbour is a capital; both point at (2, 2).
  auto world = MakeWorld(2, 2);
  for (auto* g : {&world->Gos[1][1], &world->Gos[1][2], &world->Gos[2][1]}) {
    g->IsCapital = false;
    g->CapRow = 2;
    g->CapCol = 2;
  }
  world->Gos[1][1].Warriors = 5;
  Rng rng(1);
  SendTroops(*world, rng, 1, 1, 2, 2);
  EXPECT_EQ(world->Pohody[1][1].Active, 0);
  EXPECT_EQ(rng.State(), 1u);
}

// Troops = Round((1 - x / 100) * Warriors), halves to even.
struct TroopsRow {
  int32_t warriors;
  int32_t troops[6];  // for x = 0..5
};

// Rows print by their label in test listings.
void PrintTo(const TroopsRow& row, std::ostream* os) { *os << "Warriors" << row.warriors; }

class TroopsTable : public ::testing::TestWithParam<TroopsRow> {};

TEST_P(TroopsTable, NinetyFiveToHundredPercentRounded) {
  const TroopsRow& row = GetParam();
  for (uint32_t x = 0; x < 6; ++x) {
    SCOPED_TRACE(::testing::Message() << "x = " << x);
    auto world = MakeWorld(1, 2);
    world->Gos[1][1].Warriors = row.warriors;
    const uint32_t seed = SeedWhere([x](Rng& probe) { return probe.Random(6) == x; });
    Rng rng(seed);
    SendTroops(*world, rng, 1, 1, 2, 2);
    EXPECT_EQ(world->Pohody[1][1].Troops, row.troops[x]);
    EXPECT_EQ(world->Gos[1][1].Warriors, row.warriors - row.troops[x]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TroopsTable,
    ::testing::Values(TroopsRow{1, {1, 1, 1, 1, 1, 1}}, TroopsRow{2, {2, 2, 2, 2, 2, 2}}, TroopsRow{3, {3, 3, 3, 3, 3, 3}},
                      TroopsRow{4, {4, 4, 4, 4, 4, 4}}, TroopsRow{5, {5, 5, 5, 5, 5, 5}}, TroopsRow{6, {6, 6, 6, 6, 6, 6}},
                      TroopsRow{7, {7, 7, 7, 7, 7, 7}}, TroopsRow{8, {8, 8, 8, 8, 8, 8}}, TroopsRow{9, {9, 9, 9, 9, 9, 9}},
                      TroopsRow{10, {10, 10, 10, 10, 10, 10}}, TroopsRow{11, {11, 11, 11, 11, 11, 10}},
                      TroopsRow{20, {20, 20, 20, 19, 19, 19}}, TroopsRow{50, {50, 50, 49, 48, 48, 48}},
                      TroopsRow{100, {100, 99, 98, 97, 96, 95}}, TroopsRow{150, {150, 148, 147, 146, 144, 142}},
                      TroopsRow{INT32_MAX,
                                {INT32_MAX, 2126008811, 2104533974, 2083059138, 2061584301, 2040109465}}),
    [](const auto& info) { return "Warriors" + std::to_string(info.param.warriors); });

TEST(DispatchTroops, NoWarriorsNoDraw) {
  for (int32_t warriors : {0, -1, INT32_MIN}) {
    auto world = MakeWorld(2, 2);
    world->Gos[1][1].Warriors = warriors;
    Rng rng(5);
    DispatchTroops(*world, rng, 1, 1);
    EXPECT_EQ(rng.State(), 5u) << warriors;
    EXPECT_EQ(world->Pohody[1][1].Active, 0) << warriors;
    EXPECT_EQ(world->Gos[1][1].Warriors, warriors);
  }
}

TEST(DispatchTroops, DrawsTheFirstDirectionThenTheArmy) {
  // From the centre of a 3 x 3 map every direction qualifies, so Random(4) picks it directly.
  for (uint32_t d = 0; d < 4; ++d) {
    auto world = MakeWorld(3, 3);
    world->Gos[2][2].Warriors = 100;
    const uint32_t seed = SeedWhere([d](Rng& probe) { return probe.Random(4) == d; });
    Rng rng(seed), probe(seed);
    probe.Random(4);
    const auto x = static_cast<int32_t>(probe.Random(6));
    DispatchTroops(*world, rng, 2, 2);
    const int32_t wantRow[] = {1, 2, 2, 3}, wantCol[] = {2, 1, 3, 2};
    EXPECT_EQ(world->Pohody[2][2].TargetRow, wantRow[d]) << d;
    EXPECT_EQ(world->Pohody[2][2].TargetCol, wantCol[d]) << d;
    EXPECT_EQ(world->Pohody[2][2].Troops, 100 - x) << d;
    EXPECT_EQ(rng.State(), probe.State()) << d;
  }
}

TEST(RunEconomy, NeighboursMayMarchAgainstEachOther) {
  auto world = MakeWorld(1, 2);
  world->Gos[1][1].Warriors = 10;
  world->Gos[1][2].Warriors = 10;
  // Both cities draw 2; then Random(4) and Random(6) for each.
  const uint32_t seed = SeedWhere([](Rng& probe) {
    if (probe.Random(3) != 2) return false;
    probe.Random(4);
    probe.Random(6);
    return probe.Random(3) == 2;
  });
  Rng rng(seed);
  RunEconomy(*world, rng);
  EXPECT_EQ(world->Pohody[1][1].Active, 1);
  EXPECT_EQ(world->Pohody[1][1].TargetCol, 2);
  EXPECT_EQ(world->Pohody[1][1].Troops, 10);
  EXPECT_EQ(world->Pohody[1][2].Active, 1);
  EXPECT_EQ(world->Pohody[1][2].TargetCol, 1);
  EXPECT_EQ(world->Pohody[1][2].Troops, 10);
  EXPECT_EQ(world->Gos[1][1].Warriors, 0);
  EXPECT_EQ(world->Gos[1][2].Warriors, 0);
}

}  // namespace
}  // namespace virmal

namespace virmal {
namespace {

// The branch-free test before the search answers as the search does from
// every direction: on every cell of small maps, their borders and corners
// and the blank cells beyond them included, with the home and its four
// neighbours in each mix of own and other states.
TEST(HasForeignNeighbour, AgreesWithTheSearchFromEveryDirection) {
  const struct {
    int32_t n, m;
  } maps[] = {{1, 1}, {1, 4}, {4, 1}, {3, 3}, {4, 5}};
  int checked = 0;
  for (const auto& map : maps) {
    for (int32_t i = 1; i <= map.n; ++i) {
      for (int32_t j = 1; j <= map.m; ++j) {
        for (int own = 0; own < 16; ++own) {
          auto world = testing::MakeWorld(map.n, map.m);
          const int32_t around[4][2] = {{i - 1, j}, {i, j - 1}, {i, j + 1}, {i + 1, j}};
          for (int k = 0; k < 4; ++k) {
            if (!(own & (1 << k))) continue;
            Gostvo& neighbour = world->Gos[around[k][0]][around[k][1]];
            neighbour.CapRow = i;
            neighbour.CapCol = j;
          }
          const bool any = HasForeignNeighbour(*world, i, j);
          for (int d = 0; d < 4; ++d) {
            int32_t r = 0, c = 0;
            ASSERT_EQ(any, FindTarget(*world, i, j, d, d, r, c))
                << map.n << "x" << map.m << " at " << i << " " << j << " own " << own << " from " << d;
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 16 * (1 + 4 + 4 + 9 + 20));
}

}  // namespace
}  // namespace virmal
