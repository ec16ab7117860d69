// One city's turn: exactly one Random(3), then Random(4) only for a dispatch
// with warriors, then Random(6) only when a neighbour qualifies.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "support/Fixture.h"
#include "tick/Economy.h"

namespace virmal {
namespace {

using testing::MakeWorld;

// The first seed whose draws satisfy `wanted`, which gets a copy to draw from.
uint32_t SeedWhere(const std::function<bool(Rng&)>& wanted) {
  for (uint32_t seed = 0;; ++seed) {
    Rng probe(seed);
    if (wanted(probe)) return seed;
  }
}

uint32_t StateAfter(uint32_t seed, int draws) {
  Rng rng(seed);
  for (int k = 0; k < draws; ++k) rng.Random(1);
  return rng.State();
}

struct ActionRow {
  const char* label;
  int32_t n, m;
  uint32_t action;  // the Random(3) of the turn
  int32_t tax, gold, food, warriors;
  bool neighboursOwn;  // every neighbour on the map belongs to the city's state
  int draws;           // draws the turn consumes
  int32_t wantFortress, wantGold, wantFood, wantWarriors;
};

// Rows print by their label in test listings.
void PrintTo(const ActionRow& row, std::ostream* os) { *os << row.label; }

constexpr int32_t kMarches = INT32_MIN;  // wantWarriors: a campaign of nearly all 100 leaves

class CityAction : public ::testing::TestWithParam<ActionRow> {};

TEST_P(CityAction, TakesOneActionAndTheRightDraws) {
  const ActionRow& row = GetParam();
  auto world = MakeWorld(row.n, row.m);
  Gostvo& city = world->Gos[1][1];
  city.TaxRate = row.tax;
  city.Gold = row.gold;
  city.Food = row.food;
  city.Warriors = row.warriors;
  if (row.neighboursOwn) {
    for (auto [r, c] : {std::pair{1, 2}, std::pair{2, 1}}) {
      if (r > row.n || c > row.m) continue;
      world->Gos[r][c].IsCapital = false;
      world->Gos[r][c].CapRow = 1;
      world->Gos[r][c].CapCol = 1;
    }
  }
  const uint32_t seed = SeedWhere([&](Rng& probe) { return probe.Random(3) == row.action; });
  Rng rng(seed);
  ChooseCityAction(*world, rng, 1, 1);
  EXPECT_EQ(rng.State(), StateAfter(seed, row.draws));
  EXPECT_EQ(city.Fortress, row.wantFortress);
  EXPECT_EQ(city.Gold, row.wantGold);
  EXPECT_EQ(city.Food, row.wantFood);
  const Pohod& campaign = world->Pohody[1][1];
  if (row.wantWarriors != kMarches) {
    EXPECT_EQ(city.Warriors, row.wantWarriors);
    EXPECT_EQ(campaign.Active, 0);
    return;
  }
  // From (1, 1) of a 2 x 2 map every first direction ends at the right neighbour, except down.
  Rng probe(seed);
  probe.Random(3);
  const uint32_t direction = probe.Random(4);
  const uint32_t x = probe.Random(6);
  EXPECT_EQ(campaign.Active, 1);
  EXPECT_EQ(campaign.TargetRow, direction == 3 ? 2 : 1);
  EXPECT_EQ(campaign.TargetCol, direction == 3 ? 1 : 2);
  EXPECT_EQ(campaign.Troops, static_cast<int32_t>(100 - x));
  EXPECT_EQ(city.Warriors, static_cast<int32_t>(x));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CityAction,
    ::testing::Values(
        ActionRow{"RecruitDraw", 2, 2, 0, 100, 10, 3, 0, false, 1, 0, 4, 0, 6},
        ActionRow{"RecruitDrawNeverDispatches", 2, 2, 0, 100, 10, 3, 100, false, 1, 0, 4, 0, 106},
        ActionRow{"FortressDrawBuilds", 2, 2, 1, 100, 30, 60, 0, false, 1, 1, 4, 8, 0},
        // Not affordable: recruits in the same turn, with no further draw.
        ActionRow{"FortressDrawFallsBackToRecruit", 2, 2, 1, 0, 100, 200, 0, false, 1, 0, 0, 150, 25},
        ActionRow{"DispatchWithoutWarriors", 2, 2, 2, 100, 10, 3, 0, false, 1, 0, 10, 3, 0},
        ActionRow{"DispatchWithNegativeWarriors", 2, 2, 2, 100, 10, 3, -3, false, 1, 0, 10, 3, -3},
        ActionRow{"DispatchLaunches", 2, 2, 2, 100, 10, 3, 100, false, 3, 0, 10, 3, kMarches},
        ActionRow{"DispatchAllNeighboursOwn", 2, 2, 2, 100, 10, 3, 100, true, 2, 0, 10, 3, 100},
        ActionRow{"DispatchOnOneCityMap", 1, 1, 2, 100, 10, 3, 100, false, 2, 0, 10, 3, 100}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RunEconomy, OneRandom3PerCityWhenNobodyCanMarch) {
  auto world = MakeWorld(3, 4);
  Rng rng(2024);
  RunEconomy(*world, rng);
  EXPECT_EQ(rng.State(), StateAfter(2024, 12));
}

// A capital's turn sees the tribute of its cities visited before it in the same
// pass, and the tribute of cities visited after it only in the next pass.
struct OrderRow {
  const char* label;
  int32_t capRow, capCol, payerRow, payerCol;
  bool seesTribute;
};

// Rows print by their label in test listings.
void PrintTo(const OrderRow& row, std::ostream* os) { *os << row.label; }

class VisitOrder : public ::testing::TestWithParam<OrderRow> {};

TEST_P(VisitOrder, CapitalSeesOnlyEarlierTribute) {
  const OrderRow& row = GetParam();
  auto world = MakeWorld(4, 2);  // tribute factor 1 - (1 / 4) * 2 = 0.5
  Gostvo& capital = world->Gos[row.capRow][row.capCol];
  capital.TaxRate = 100;
  capital.Food = 100;
  Gostvo& payer = world->Gos[row.payerRow][row.payerCol];
  payer.IsCapital = false;
  payer.CapRow = row.capRow;
  payer.CapCol = row.capCol;
  payer.GoldRate = 100;
  // Nobody has warriors, so every city draws once; the capital's draw must be 1.
  const int turn = (row.capRow - 1) * 2 + (row.capCol - 1);
  const uint32_t seed = SeedWhere([turn](Rng& probe) {
    for (int k = 0; k < turn; ++k) probe.Random(3);
    return probe.Random(3) == 1;
  });
  Rng rng(seed);
  RunEconomy(*world, rng);
  // Fortress level 1 costs Round(25 + 5 / 8) = 26 Gold: affordable only with the 50 of tribute.
  if (row.seesTribute) {
    EXPECT_EQ(capital.Fortress, 1);
    EXPECT_EQ(capital.Gold, 25);  // 0 + 1 + 50 - 26
    EXPECT_EQ(capital.Warriors, 0);
  } else {
    EXPECT_EQ(capital.Fortress, 0);
    EXPECT_EQ(capital.Warriors, 1);  // recruited instead from its own Gold of 1
    EXPECT_EQ(capital.Gold, 50);     // 0 + 1 - 1, then the tribute
  }
}

INSTANTIATE_TEST_SUITE_P(Payer, VisitOrder,
                         ::testing::Values(OrderRow{"EarlierInTheRow", 1, 2, 1, 1, true},
                                           OrderRow{"LaterInTheRow", 1, 1, 1, 2, false},
                                           OrderRow{"InALaterRow", 1, 2, 2, 1, false},
                                           OrderRow{"InAnEarlierRow", 2, 1, 1, 2, true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
