// The rules the shared tick rests on (the table in SharedEconomy.h), each
// held against the passes that must keep it: the draws the walk counts are
// the draws a turn makes; the economy writes only stocks, garrisons,
// fortresses and campaigns, each aimed at most kTargetReach rows away; the
// campaigns neither read nor write Gold, Food or Size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "combat/Combat.h"
#include "driver/RunTick.h"
#include "support/Fixture.h"
#include "tick/Economy.h"
#include "tick/parallel/SharedEconomy.h"
#include "tick/parallel/TurnDraws.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

using testing::MakeWorld;

// ---------------------------------------------------------------- the draws

constexpr uint8_t kUp = 1, kLeft = 2, kRight = 4, kDown = 8, kAround = kUp | kLeft | kRight | kDown;

// The turn is played by city (i, j), counted from 1, on an n x m map. A bit of foreign that names
// a neighbour off the map has no effect: OneCityMap asks for kAround, yet its city has no foreign
// neighbour.
struct TurnRow {
  const char* label;
  int32_t n, m, i, j;
  // Zero and negative garrisons both count as having no warriors.
  int32_t warriors;
  uint8_t foreign;  // the neighbours (kUp...) that stay states of their own; the others join the city's
  bool rich;        // gold and food for any fortress, so that the fortress draw builds
};
// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the struct's bytes.
void PrintTo(const TurnRow& row, std::ostream* os) { *os << row.label; }

class TurnDraws : public ::testing::TestWithParam<TurnRow> {};

// Plays the real turn from 300 generator states and checks that StateAfterTurn, given only the
// start state and the march flags, ends on the same generator state. The comparison is on the
// state, not on a count of draws, so the prediction must land exactly where the next city's turn
// would begin.
TEST_P(TurnDraws, TheWalksCountIsWhatTheTurnDraws) {
  const TurnRow& row = GetParam();
  auto start = MakeWorld(row.n, row.m);
  Gostvo& home = start->Gos[row.i][row.j];
  home.Warriors = row.warriors;
  home.TaxRate = 30;
  if (row.rich) {
    home.Gold = 1000000;
    home.Food = 1000000;
  }
  bool foreignOnMap = false;
  // Bit d of foreign belongs to step d, so kUp, kLeft, kRight and kDown name the right neighbours
  // only while they follow the order of kRowStep and kColStep. For example kRight is 4 and is read
  // at d = 2.
  for (int d = 0; d < 4; ++d) {
    const int32_t r = row.i + kRowStep[d], c = row.j + kColStep[d];
    // Cells off the map stay as MakeWorld left them and do not count as foreign.
    if (r < 1 || r > row.n || c < 1 || c > row.m) continue;
    if ((row.foreign >> d) & 1) {
      foreignOnMap = true;
    } else {
      // Joining the city's state means naming it as capital; both coordinates are needed, since a
      // state is told by the pair.
      start->Gos[r][c].IsCapital = false;
      start->Gos[r][c].CapRow = row.i;
      start->Gos[r][c].CapCol = row.j;
    }
  }
  // Taken once from the starting world and used for every seed, which holds because each turn
  // below runs on a fresh copy of that world.
  const uint8_t march = MarchOf(*start, row.i, row.j);
  EXPECT_EQ((march & kHasWarriors) != 0, row.warriors > 0);
  EXPECT_EQ((march & kHasForeignNeighbour) != 0, foreignOnMap);

  int actions[3] = {0, 0, 0};
  int directions[4] = {0, 0, 0, 0};
  for (uint32_t seed = 0; seed < 300; ++seed) {
    // The product wraps modulo 2^32 and spreads neighbouring seeds far apart: seed 1 gives
    // 2654435761 and seed 2 gives 1013904226. The factor is odd, so no two seeds share a state.
    const uint32_t state = seed * 2654435761u;
    auto world = std::make_unique<World>(*start);
    Rng rng(state);
    ChooseCityAction(*world, rng, row.i, row.j);
    // The default pick and the plain one are both held to the real turn, so neither can drift from
    // the other unnoticed.
    ASSERT_EQ(StateAfterTurn(state, march), rng.State()) << "seed " << seed;
    ASSERT_EQ(StateAfterTurn<PickIfAtLeastPlain>(state, march), rng.State()) << "seed " << seed;
    // The turn has already moved rng on, so a second generator from the same state replays the
    // leading draws: Random(3) for the action and, when that is 2, Random(4) for the direction.
    // The tallies depend on the seeds alone and are the same for each row of the table.
    Rng probe(state);
    const uint32_t action = probe.Random(3);
    ++actions[action];
    if (action == 2) ++directions[probe.Random(4)];
  }
  // The states above reach every action and every direction.
  for (int a = 0; a < 3; ++a) EXPECT_GT(actions[a], 0) << "action " << a;
  for (int d = 0; d < 4; ++d) EXPECT_GT(directions[d], 0) << "direction " << d;
}

// The rows cover no warriors, warriors with a foe and warriors without one, some of them also with
// rich stocks. The four rows with a single foreign neighbour catch a MarchOf that overlooks one
// direction, which kAround would hide.
INSTANTIATE_TEST_SUITE_P(
    Turns, TurnDraws,
    ::testing::Values(TurnRow{"NoWarriors", 3, 3, 2, 2, 0, kAround, false},
                      TurnRow{"NegativeWarriors", 3, 3, 2, 2, -4, kAround, false},
                      TurnRow{"NoWarriorsRich", 3, 3, 2, 2, 0, kAround, true},
                      TurnRow{"WarriorsForeignAround", 3, 3, 2, 2, 5, kAround, false},
                      TurnRow{"WarriorsForeignAroundRich", 3, 3, 2, 2, 5, kAround, true},
                      TurnRow{"WarriorsForeignUpOnly", 3, 3, 2, 2, 5, kUp, false},
                      TurnRow{"WarriorsForeignLeftOnly", 3, 3, 2, 2, 5, kLeft, false},
                      TurnRow{"WarriorsForeignRightOnly", 3, 3, 2, 2, 5, kRight, false},
                      TurnRow{"WarriorsForeignDownOnly", 3, 3, 2, 2, 5, kDown, false},
                      TurnRow{"WarriorsAllOwn", 3, 3, 2, 2, 5, 0, false},
                      TurnRow{"WarriorsAllOwnRich", 3, 3, 2, 2, 5, 0, true},
                      // The blank cells around the map hold capital (0, 0): no foe.
                      TurnRow{"FirstCornerOwnOnTheMap", 3, 3, 1, 1, 5, 0, false},
                      TurnRow{"LastCornerOwnOnTheMap", 3, 3, 3, 3, 5, 0, false},
                      TurnRow{"LastCornerForeignUp", 3, 3, 3, 3, 5, kUp, false},
                      TurnRow{"OneCityMap", 1, 1, 1, 1, 5, kAround, false},
                      TurnRow{"OneRowForeignRight", 1, 5, 1, 1, 5, kRight, false},
                      TurnRow{"OneColumnForeignDown", 5, 1, 1, 1, 5, kDown, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The pick keeps value while it is below from and gives other once value reaches from. The edge is
// inclusive: 5 against 6 stays 5, while 6 against 6 becomes 7.
TEST(TurnDraws, BothFormsOfThePickAgreeAtTheEdges) {
  struct Pick {
    uint32_t value;
    // Held in 64 bits because a threshold may be 2^32, one more than a 32-bit value can reach.
    uint64_t from;
    uint32_t other, want;
  };
  // With this threshold even UINT32_MAX keeps its own value; a threshold of 0 does the opposite
  // and makes even 0 give way.
  constexpr uint64_t kNever = uint64_t{1} << 32;
  const Pick table[] = {{0, 0, 7, 7},          {5, 6, 7, 5},          {6, 6, 7, 7},
                        {7, 6, 1, 1},          {UINT32_MAX, kNever, 7, UINT32_MAX},
                        {0, kNever, 7, 0},     {2863311530u, 2863311531u, 9, 2863311530u},
                        {2863311531u, 2863311531u, 9, 9}, {UINT32_MAX, 2863311531u, 9, 9}};
  for (const Pick& p : table) {
    EXPECT_EQ(PickIfAtLeast(p.value, p.from, p.other), p.want) << p.value << " from " << p.from;
    EXPECT_EQ(PickIfAtLeastPlain(p.value, p.from, p.other), p.want) << p.value << " from " << p.from;
  }
}

// ---------------------------------------------------------------- the passes' fields

struct RunRow {
  const char* label;
  int32_t n, m;
  uint32_t seed;
  int ticks;  // run before the pass is looked at
};
void PrintTo(const RunRow& row, std::ostream* os) { *os << row.label; }

// Leaves rng where the run ended, so that the caller's next pass draws on from there as the next
// tick would. The size and the generator state must be set before GenerateWorld, which works from
// both.
std::unique_ptr<World> AfterTicks(const RunRow& row, Rng& rng) {
  auto world = std::make_unique<World>();
  world->N = row.n;
  world->M = row.m;
  rng.SetState(row.seed);
  GenerateWorld(*world, rng);
  testing::MemoryLog log;
  for (int t = 0; t < row.ticks; ++t) RunTick(*world, rng, log, nullptr);
  return world;
}

// What the economy may not write: every field but the stocks, the garrison and the fortress.
void ExpectSameButStocks(const Gostvo& got, const Gostvo& want, int32_t r, int32_t c) {
  // Gold, Food, Warriors and Fortress are left out on purpose. A field added to Gostvo that the
  // economy must not write needs a line here, or a change to it goes unseen.
  EXPECT_TRUE(got.Name == want.Name) << r << "," << c;
  EXPECT_EQ(got.IsCapital, want.IsCapital) << r << "," << c;
  EXPECT_EQ(got.CapRow, want.CapRow) << r << "," << c;
  EXPECT_EQ(got.CapCol, want.CapCol) << r << "," << c;
  EXPECT_EQ(got.GoldRate, want.GoldRate) << r << "," << c;
  EXPECT_EQ(got.FoodRate, want.FoodRate) << r << "," << c;
  EXPECT_EQ(got.ColorR, want.ColorR) << r << "," << c;
  EXPECT_EQ(got.ColorG, want.ColorG) << r << "," << c;
  EXPECT_EQ(got.ColorB, want.ColorB) << r << "," << c;
  EXPECT_EQ(got.TaxRate, want.TaxRate) << r << "," << c;
  EXPECT_EQ(got.Size, want.Size) << r << "," << c;
}

// Both tests below run on each row of the table.
class PassFields : public ::testing::TestWithParam<RunRow> {};

TEST_P(PassFields, EconomyWritesOnlyStocksGarrisonsFortressesAndNearCampaigns) {
  Rng rng;
  const std::unique_ptr<World> before = AfterTicks(GetParam(), rng);
  auto after = std::make_unique<World>(*before);
  RunEconomy(*after, rng);
  int campaigns = 0;
  // Runs one cell past the map on every side, to take in the border cells around it.
  for (int32_t r = 0; r <= before->N + 1; ++r) {
    for (int32_t c = 0; c <= before->M + 1; ++c) {
      ExpectSameButStocks(after->Gos[r][c], before->Gos[r][c], r, c);
      const bool onMap = r >= 1 && r <= before->N && c >= 1 && c <= before->M;
      const Pohod& campaign = after->Pohody[r][c];
      // The comparison above skips stocks and garrisons, so the border is also checked to be blank
      // as a whole.
      if (!onMap) {
        EXPECT_TRUE(testing::IsBlank(after->Gos[r][c])) << r << "," << c;
        EXPECT_TRUE(testing::IsBlank(campaign)) << r << "," << c;
        continue;
      }
      // A city that did not march must have a wholly blank campaign, not merely an inactive one.
      if (campaign.Active == 0) {
        EXPECT_TRUE(testing::IsBlank(campaign)) << r << "," << c;
        continue;
      }
      ++campaigns;
      // A neighbour on the map, of another state, at most kTargetReach rows away.
      EXPECT_LE(std::abs(campaign.TargetRow - r), kTargetReach) << r << "," << c;
      // A sum of 1 allows only the four side neighbours: a diagonal target gives 1 + 1 = 2 and the
      // city's own cell gives 0.
      EXPECT_EQ(std::abs(campaign.TargetRow - r) + std::abs(campaign.TargetCol - c), 1) << r << "," << c;
      const Gostvo& target = before->Gos[campaign.TargetRow][campaign.TargetCol];
      // One differing coordinate is enough, since two capitals may share a row or a column.
      EXPECT_TRUE(target.CapRow != before->Gos[r][c].CapRow || target.CapCol != before->Gos[r][c].CapCol)
          << r << "," << c;
    }
  }
  EXPECT_GT(campaigns, 0) << "the world launches no campaign, so the test says little";
}

// Fights the same campaigns on two worlds that differ only in Gold, Food and Size. Equal logs,
// generators and remaining fields show that the three are not read; each world keeping its own
// starting values shows that they are not written.
TEST_P(PassFields, CampaignsNeitherReadNorWriteGoldFoodOrSize) {
  Rng rng;
  const std::unique_ptr<World> start = AfterTicks(GetParam(), rng);
  // The economy launches the campaigns that both copies then fight.
  RunEconomy(*start, rng);
  // The same campaigns on a world whose stocks and sizes are other numbers.
  auto plain = std::make_unique<World>(*start);
  auto scrambled = std::make_unique<World>(*start);
  for (int32_t r = 1; r <= start->N; ++r) {
    for (int32_t c = 1; c <= start->M; ++c) {
      Gostvo& g = scrambled->Gos[r][c];
      // The values vary by cell and are mostly negative: cell (1, 1) gets Gold -96810, Food 96810
      // and Size 12345.
      g.Gold = r * 7919 - c * 104729;
      g.Food = -g.Gold;
      g.Size = 12345 + r - c;
    }
  }
  // Taken after the scrambling and before the fighting, as the values the scrambled world must
  // still hold at the end.
  const auto scrambledStart = std::make_unique<World>(*scrambled);
  // Both runs must start from the same generator state, or a difference in the results would say
  // nothing about the stocks.
  Rng plainRng = rng, scrambledRng = rng;
  testing::MemoryLog plainLog, scrambledLog;
  ResolveCampaigns(*plain, plainRng, plainLog);
  ResolveCampaigns(*scrambled, scrambledRng, scrambledLog);
  ASSERT_FALSE(plainLog.Text().empty()) << "no campaign was fought, so the test says little";
  EXPECT_TRUE(scrambledLog.Text() == plainLog.Text());
  // Equal end states show that the stocks did not change how the generator was used either.
  EXPECT_EQ(scrambledRng.State(), plainRng.State());
  for (int32_t r = 1; r <= start->N; ++r) {
    for (int32_t c = 1; c <= start->M; ++c) {
      const Gostvo& p = plain->Gos[r][c];
      const Gostvo& s = scrambled->Gos[r][c];
      // Each world is checked against its own start, because the two hold different numbers here.
      EXPECT_EQ(p.Gold, start->Gos[r][c].Gold) << r << "," << c;
      EXPECT_EQ(p.Food, start->Gos[r][c].Food) << r << "," << c;
      EXPECT_EQ(p.Size, start->Gos[r][c].Size) << r << "," << c;
      EXPECT_EQ(s.Gold, scrambledStart->Gos[r][c].Gold) << r << "," << c;
      EXPECT_EQ(s.Food, scrambledStart->Gos[r][c].Food) << r << "," << c;
      EXPECT_EQ(s.Size, scrambledStart->Gos[r][c].Size) << r << "," << c;
      // Campaigns may change these fields, so they are compared between the two runs and not with
      // the start.
      EXPECT_TRUE(s.Name == p.Name) << r << "," << c;
      EXPECT_EQ(s.IsCapital, p.IsCapital) << r << "," << c;
      EXPECT_EQ(s.CapRow, p.CapRow) << r << "," << c;
      EXPECT_EQ(s.CapCol, p.CapCol) << r << "," << c;
      EXPECT_EQ(s.Warriors, p.Warriors) << r << "," << c;
      EXPECT_EQ(s.Fortress, p.Fortress) << r << "," << c;
    }
  }
}

// A new row must run to a tick where campaigns are both launched and fought, since each test fails
// on a world without them.
INSTANTIATE_TEST_SUITE_P(Runs, PassFields,
                         ::testing::Values(RunRow{"Tick25Of20x30", 20, 30, 777, 25},
                                           RunRow{"Tick60Of7x13", 7, 13, 5, 60},
                                           RunRow{"Tick5Of1x50", 1, 50, 10, 5},
                                           RunRow{"Tick30Of200x1", 200, 1, 8, 30},
                                           RunRow{"Tick20Of60x60", 60, 60, 4, 20}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- the map's size

TEST(SharedEconomyMap, OutsideOneTo200ItIsRefusedAndNothingChanges) {
  Workers alone(1);  // no thread is started
  EconomyScratch scratch;
  // The first four pairs put one dimension just outside the range, 0 or 201, and keep the other
  // valid, so that each bound of each dimension is tested by itself.
  for (auto [n, m] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{201, 5}, std::pair{5, 201}, std::pair{-1, -1}}) {
    auto world = std::make_unique<World>();
    world->N = n;
    world->M = m;
    // The same 7 goes into both dumps, so they compare the world alone; the generator is checked
    // separately.
    const std::string before = FormatDump(*world, 7);
    Rng rng(7);
    EXPECT_THROW(StartEconomyInParallel(*world, rng, alone, scratch, nullptr), std::invalid_argument)
        << n << " x " << m;
    // The refusal must come before the first draw.
    EXPECT_EQ(rng.State(), 7u);
    EXPECT_TRUE(FormatDump(*world, 7) == before) << n << " x " << m;
  }
}

}  // namespace
}  // namespace virmal
