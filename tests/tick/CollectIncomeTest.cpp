// Income and tribute. The rows are chosen so that the usual slips give other
// numbers: S / (N * M) for the tribute factor, ties away from zero, double
// instead of extended precision, FoodRate in the size bonus.
#include <gtest/gtest.h>

#include <climits>

#include "support/Fixture.h"
#include "tick/Economy.h"

namespace virmal {
namespace {

using testing::MakeWorld;

TEST(CollectIncome, CapitalKeepsItsWholeProduction) {
  auto world = MakeWorld(2, 2);
  Gostvo& capital = world->Gos[1][1];
  capital.Gold = 120;
  capital.GoldRate = 7;
  capital.Food = 5;
  capital.FoodRate = 100;
  capital.TaxRate = 100;
  capital.Size = 4;
  CollectIncome(*world, 1, 1);
  EXPECT_EQ(capital.Gold, 127);
  EXPECT_EQ(capital.Food, 105);
}

TEST(CollectIncome, CapitalStocksWrapAround) {
  auto world = MakeWorld(1, 1);
  Gostvo& capital = world->Gos[1][1];
  capital.Gold = INT32_MAX;
  capital.GoldRate = 1;
  capital.Food = INT32_MAX - 50;
  capital.FoodRate = 100;
  CollectIncome(*world, 1, 1);
  EXPECT_EQ(capital.Gold, INT32_MIN);
  EXPECT_EQ(capital.Food, INT32_MIN + 49);
}

struct TributeRow {
  const char* label;
  int32_t n, m;
  int32_t size, tax, capGold, capFood;       // capital at (1, 1)
  int32_t goldRate, foodRate, gold, food;    // its city at (1, 2)
  int32_t wantCapGold, wantCapFood, wantGold, wantFood;
};

// Rows print by their label in test listings.
void PrintTo(const TributeRow& row, std::ostream* os) { *os << row.label; }

class Tribute : public ::testing::TestWithParam<TributeRow> {};

TEST_P(Tribute, SplitsProductionWithTheCapital) {
  const TributeRow& row = GetParam();
  auto world = MakeWorld(row.n, row.m);
  Gostvo& capital = world->Gos[1][1];
  capital.Size = row.size;
  capital.TaxRate = row.tax;
  capital.Gold = row.capGold;
  capital.Food = row.capFood;
  Gostvo& city = world->Gos[1][2];
  city.IsCapital = false;
  city.CapRow = 1;
  city.CapCol = 1;
  city.GoldRate = row.goldRate;
  city.FoodRate = row.foodRate;
  city.Gold = row.gold;
  city.Food = row.food;
  // The city's own TaxRate and Size must play no part.
  city.TaxRate = 77;
  city.Size = 9;
  CollectIncome(*world, 1, 2);
  EXPECT_EQ(capital.Gold, row.wantCapGold);
  EXPECT_EQ(capital.Food, row.wantCapFood);
  EXPECT_EQ(city.Gold, row.wantGold);
  EXPECT_EQ(city.Food, row.wantFood);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Tribute,
    ::testing::Values(
        // Factor 1 - (2 / 20) * 30 = -2: the capital pays. S / (N * M) would give +5 and +10.
        TributeRow{"NegativeFactor", 20, 30, 2, 50, 0, 0, 10, 20, 0, 0, -10, -20, 5, 10},
        // Factor 1/3: the capital gains Round(1.67) and Round(3.33).
        TributeRow{"PositiveFactor", 30, 10, 2, 50, 0, 0, 10, 20, 0, 0, 2, 3, 5, 10},
        // Factor -74 at T = 20; the bonus Round(50 * 40 / 100) = 20 goes to both stocks.
        TributeRow{"LargeState", 20, 30, 50, 20, 1000, 1000, 40, 30, 0, 0, 408, 556, 52, 44},
        // Factor exactly 0 when S * M = N: nothing moves to the capital.
        TributeRow{"ZeroFactor", 30, 10, 3, 100, 7, 8, 10, 60, 1, 2, 7, 8, 1, 2},
        // Ties in the share go to the even integer; (1 - 0.3) * 45 is 31.5 only in extended precision.
        TributeRow{"ShareTie31_5", 20, 30, 1, 30, 0, 0, 45, 45, 0, 0, -7, -7, 32, 32},
        TributeRow{"ShareTie28_5", 20, 30, 1, 43, 0, 0, 1, 50, 0, 0, 0, -11, 1, 28},
        TributeRow{"ShareTie2_5", 20, 30, 1, 50, 0, 0, 5, 5, 0, 0, -1, -1, 2, 2},
        // Ties in the bonus: S * GoldRate = 250 gives 2, 350 gives 4 (T = 100 leaves no share).
        TributeRow{"BonusTie2_5", 20, 30, 5, 100, 0, 0, 50, 1, 0, 0, -325, -6, 2, 2},
        TributeRow{"BonusTie3_5", 20, 30, 7, 100, 0, 0, 50, 1, 0, 0, -475, -10, 4, 4},
        // The bonus comes from GoldRate for food as well.
        TributeRow{"FoodBonusFromGoldRate", 20, 30, 10, 0, 0, 0, 100, 1, 0, 0, 0, 0, 110, 11},
        // Negative tribute ties: -2.5 goes to -2, not -3.
        TributeRow{"NegativeTie", 20, 30, 1, 50, 0, 0, 10, 20, 0, 0, -2, -5, 5, 10},
        // A capital's gold of -2^31 + 5 receiving -6 wraps to 2^31 - 1.
        TributeRow{"CapitalWraps", 20, 30, 1, 100, INT32_MIN + 5, 0, 12, 1, 0, 0, INT32_MAX, 0, 0, 0},
        // The city's stocks wrap too.
        TributeRow{"CityWraps", 20, 30, 1, 0, 0, 0, 3, 2, INT32_MAX - 1, INT32_MAX, 0, 0, INT32_MIN + 1,
                   INT32_MIN + 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CollectIncome, NonCapitalPointingAtItselfIsItsOwnCapital) {
  // Steps 3 and 4 start from the stocks that steps 1 and 2 have just changed.
  auto world = MakeWorld(20, 30);
  Gostvo& city = world->Gos[1][1];
  city.IsCapital = false;
  city.Size = 1;
  city.TaxRate = 50;
  city.Gold = 100;
  city.Food = 100;
  city.GoldRate = 10;
  city.FoodRate = 20;
  CollectIncome(*world, 1, 1);
  // Factor -0.5 * 0.5: tribute Round(-2.5) = -2 gold and -5 food, then share 5 and 10, bonus 0.
  EXPECT_EQ(city.Gold, 103);
  EXPECT_EQ(city.Food, 105);
}

TEST(CollectIncome, FindsTheCapitalThroughTheCitysPointer) {
  // A city points at a capital elsewhere on the map; the neighbour in between is untouched.
  auto world = MakeWorld(3, 3);
  Gostvo& capital = world->Gos[3][3];
  capital.Size = 2;
  capital.TaxRate = 100;
  Gostvo& city = world->Gos[1][1];
  city.IsCapital = false;
  city.CapRow = 3;
  city.CapCol = 3;
  city.GoldRate = 30;
  city.FoodRate = 60;
  CollectIncome(*world, 1, 1);
  // Factor 1 - (2 / 3) * 3 = -1 at T = 100.
  EXPECT_EQ(capital.Gold, -30);
  EXPECT_EQ(capital.Food, -60);
  EXPECT_EQ(city.Gold, 1);  // bonus Round(60 / 100)
  EXPECT_EQ(city.Food, 1);
  EXPECT_EQ(world->Gos[2][2].Gold, 0);
}

}  // namespace
}  // namespace virmal

namespace virmal {
namespace {

// One pass's shares, kept from city to city, give what each city's own
// working-out gives: on a row whose cities alternate between states of equal
// size but other taxes, between capitals of one row and one column, and a
// city that is its own capital.
TEST(CollectIncome, SharesKeptThroughAPassAreEachCitysOwn) {
  auto alone = MakeWorld(3, 8);
  const struct {
    int32_t r, c, size, tax;
  } capitals[] = {{1, 1, 4, 10}, {1, 2, 4, 60}, {2, 1, 4, 35}, {3, 8, 5, 60}};
  for (const auto& k : capitals) {
    alone->Gos[k.r][k.c].Size = k.size;
    alone->Gos[k.r][k.c].TaxRate = k.tax;
  }
  for (int32_t j = 3; j <= 8; ++j) {
    Gostvo& city = alone->Gos[2][j];
    const auto& k = capitals[j % 4];
    city.IsCapital = false;
    city.CapRow = k.r;
    city.CapCol = k.c;
    city.GoldRate = 10 * j + 3;
    city.FoodRate = 7 * j + 1;
  }
  alone->Gos[2][2].IsCapital = false;  // points at itself
  alone->Gos[2][2].TaxRate = 20;
  alone->Gos[2][2].Size = 3;
  alone->Gos[2][2].GoldRate = 41;
  auto kept = std::make_unique<World>(*alone);
  IncomeShares shares;
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = 1; j <= 8; ++j) {
      CollectIncome(*alone, i, j);
      CollectIncome(*kept, i, j, shares);
    }
  }
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t j = 1; j <= 8; ++j) {
      EXPECT_EQ(kept->Gos[i][j].Gold, alone->Gos[i][j].Gold) << i << " " << j;
      EXPECT_EQ(kept->Gos[i][j].Food, alone->Gos[i][j].Food) << i << " " << j;
    }
  }
}

// What a city keeps, looked up or multiplied, is the rounded product itself:
// every tax rate and rate a world is generated with, and those a loaded dump
// may hold beyond them.
TEST(CollectIncome, KeptShareIsTheRoundedProduct) {
  for (int32_t tax = -2; tax <= 102; ++tax) {
    const Real kept = OneMinusPercent(tax);
    for (const int32_t rate : {INT32_MIN, -1, 0, 1, 2, 37, 99, 100, 101, 1000, INT32_MAX}) {
      ASSERT_EQ(KeptOf(kept, tax, rate), Round(kept * rate)) << tax << " " << rate;
    }
    for (int32_t rate = 1; rate <= 100; ++rate) ASSERT_EQ(KeptOf(kept, tax, rate), Round(kept * rate)) << tax << " " << rate;
  }
}

}  // namespace
}  // namespace virmal
