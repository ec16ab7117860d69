// Fortress prices and recruitment. The state's share here is S / (N * M);
// Gold is tested against the rounded cost, Food against the unrounded need.
#include <gtest/gtest.h>

#include <climits>

#include "support/Fixture.h"
#include "tick/Economy.h"

namespace virmal {
namespace {

using testing::MakeWorld;

struct FortressRow {
  const char* label;
  int32_t n, m, size, tax, level, gold, food;
  bool built;
  int32_t wantGold, wantFood;  // when built
};

// Rows print by their label in test listings.
void PrintTo(const FortressRow& row, std::ostream* os) { *os << row.label; }

class Fortress : public ::testing::TestWithParam<FortressRow> {};

TEST_P(Fortress, BuildsOnlyWhenAffordable) {
  const FortressRow& row = GetParam();
  auto world = MakeWorld(row.n, row.m);
  Gostvo& city = world->Gos[1][1];
  city.Size = row.size;
  city.TaxRate = row.tax;
  city.Fortress = row.level;
  city.Gold = row.gold;
  city.Food = row.food;
  city.Warriors = 3;
  EXPECT_EQ(BuildFortress(*world, 1, 1), row.built);
  EXPECT_EQ(city.Fortress, row.built ? row.level + 1 : row.level);
  EXPECT_EQ(city.Gold, row.built ? row.wantGold : row.gold);
  EXPECT_EQ(city.Food, row.built ? row.wantFood : row.food);
  EXPECT_EQ(city.Warriors, 3);
}

// N = 20, M = 30 and S = 1 (q = 1/600) unless the row says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Rows, Fortress,
    ::testing::Values(
        // GoldCost Round(100.0083) = 100 (with (S / N) * M it would be 108), FoodNeed 200.0167.
        FortressRow{"T0L0Builds", 20, 30, 1, 0, 0, 100, 201, true, 0, 1},
        FortressRow{"T0L0FailsOnUnroundedFood", 20, 30, 1, 0, 0, 100, 200, false, 0, 0},
        FortressRow{"T0L0FailsOnGold", 20, 30, 1, 0, 0, 99, 1000, false, 0, 0},
        // Level 10: GoldCost 1000, FoodNeed 2000 + 1/6: Food 2001 needed, 2000 charged.
        FortressRow{"T0L9Builds", 20, 30, 1, 0, 9, 1000, 2001, true, 0, 1},
        FortressRow{"T0L9FailsOnFood", 20, 30, 1, 0, 9, 1000, 2000, false, 0, 0},
        // GoldCost Round(187.525) = 188, FoodNeed 375.05 charged 375.
        FortressRow{"T50L2Builds", 20, 30, 1, 50, 2, 188, 376, true, 0, 1},
        FortressRow{"T50L2FailsOnGold", 20, 30, 1, 50, 2, 187, 376, false, 0, 0},
        // GoldCost 25, FoodNeed 50.0167.
        FortressRow{"T100L0FailsOnFood", 20, 30, 1, 100, 0, 25, 50, false, 0, 0},
        FortressRow{"T100L0Builds", 20, 30, 1, 100, 0, 25, 51, true, 0, 1},
        // q = 0.5: GoldCost Round(102.5) = 102 (tie to even), FoodNeed exactly 205.
        FortressRow{"HalfMapTieBuilds", 2, 2, 2, 0, 0, 102, 205, true, 0, 0},
        FortressRow{"HalfMapTieFailsOnGold", 2, 2, 2, 0, 0, 101, 205, false, 0, 0},
        FortressRow{"HalfMapFailsOnFood", 2, 2, 2, 0, 0, 102, 204, false, 0, 0},
        FortressRow{"NegativeGold", 20, 30, 1, 100, 0, -1, 1000, false, 0, 0},
        FortressRow{"NegativeFood", 20, 30, 1, 100, 0, 1000, -1, false, 0, 0},
        // Large stocks: the comparison is 64-bit, the charge wraps nothing here.
        FortressRow{"RichCityBuildsLevel1000", 20, 30, 1, 100, 999, INT32_MAX, INT32_MAX, true, INT32_MAX - 25008,
                    INT32_MAX - 50017}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Fortress, PricesComeFromTheCapital) {
  // The city's own TaxRate and Size play no part; the capital's stocks are not touched.
  auto world = MakeWorld(20, 30);
  Gostvo& capital = world->Gos[2][2];
  capital.TaxRate = 100;
  capital.Size = 1;
  capital.Gold = 5;
  capital.Food = 6;
  Gostvo& city = world->Gos[1][1];
  city.IsCapital = false;
  city.CapRow = 2;
  city.CapCol = 2;
  city.TaxRate = 0;
  city.Size = 600;
  city.Gold = 25;
  city.Food = 51;
  ASSERT_TRUE(BuildFortress(*world, 1, 1));
  EXPECT_EQ(city.Gold, 0);
  EXPECT_EQ(city.Food, 1);
  EXPECT_EQ(capital.Gold, 5);
  EXPECT_EQ(capital.Food, 6);
}

struct RecruitRow {
  const char* label;
  int32_t tax, gold, food, warriors;
  int32_t wantWarriors, wantGold, wantFood;
};

// Rows print by their label in test listings.
void PrintTo(const RecruitRow& row, std::ostream* os) { *os << row.label; }

class Recruit : public ::testing::TestWithParam<RecruitRow> {};

TEST_P(Recruit, TurnsStocksIntoWarriors) {
  const RecruitRow& row = GetParam();
  auto world = MakeWorld(20, 30);
  Gostvo& city = world->Gos[1][1];
  city.TaxRate = row.tax;
  city.Gold = row.gold;
  city.Food = row.food;
  city.Warriors = row.warriors;
  RecruitWarriors(*world, 1, 1);
  EXPECT_EQ(city.Warriors, row.wantWarriors);
  EXPECT_EQ(city.Gold, row.wantGold);
  EXPECT_EQ(city.Food, row.wantFood);
  EXPECT_EQ(city.Fortress, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Recruit,
    ::testing::Values(
        // Rounded to nearest, not down: Q1 = Round(1.75) = 2.
        RecruitRow{"T0RoundsUp", 0, 7, 100, 0, 2, -1, 96},
        RecruitRow{"T0BothTies", 0, 6, 3, 0, 2, -2, -1},
        RecruitRow{"T0HalfWarriorIsNone", 0, 2, 100, 5, 5, 2, 100},
        RecruitRow{"T0AfterFailedFortress", 0, 100, 200, 0, 25, 0, 150},
        // g = 2.5, f = 1.25: Food 5 - Round(2.5) = 3.
        RecruitRow{"T50", 50, 5, 5, 0, 2, 0, 3},
        RecruitRow{"T100FoodLimits", 100, 10, 3, 0, 6, 4, 0},
        RecruitRow{"NegativeGold", 0, -5, 100, 1, 1, -5, 100},
        RecruitRow{"NegativeFood", 100, 50, -1, 1, 1, 50, -1},
        RecruitRow{"ZeroStocks", 0, 0, 0, 0, 0, 0, 0},
        // Largest stocks: the counts are 64-bit, 0.5 * (2^31 - 1) ties to even.
        RecruitRow{"T100FullStocks", 100, INT32_MAX, INT32_MAX, 0, INT32_MAX, 0, 1073741823},
        // The garrison wraps around instead of overflowing.
        RecruitRow{"GarrisonWraps", 100, 1, 1, INT32_MAX, INT32_MIN, 0, 1}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
