// The economy pass on a hand-set world, its outcome worked out by hand: every
// city in row-major order collects its income and then takes its action, so
// a capital holds the tribute of the cities before it, not of those after,
// and the draws run on from city to city.
#include <gtest/gtest.h>

#include <memory>

#include "support/Fixture.h"
#include "tick/Economy.h"

namespace virmal {
namespace {

// 2 x 2. State A: the capital (1, 2), Size 3, TaxRate 25, and its cities
// (1, 1) and (2, 1), which come before and after it in row-major order (in
// column-major order both would come before it). State C: the capital (2, 2),
// with 100 warriors, next to A's (1, 2) above and (2, 1) to the left.
std::unique_ptr<World> TwoStatesWorld() {
  auto world = testing::MakeWorld(2, 2);
  for (auto [r, c] : {std::pair{1, 1}, std::pair{2, 1}}) {
    Gostvo& city = world->Gos[r][c];
    city.IsCapital = false;
    city.CapRow = 1;
    city.CapCol = 2;
    city.GoldRate = 20;
    city.FoodRate = 40;
    city.Gold = 10;
  }
  Gostvo& capital = world->Gos[1][2];
  capital.Size = 3;
  capital.TaxRate = 25;
  capital.GoldRate = 50;
  capital.FoodRate = 50;
  capital.Gold = 100;
  capital.Food = 100;
  Gostvo& other = world->Gos[2][2];
  other.GoldRate = 3;
  other.FoodRate = 4;
  other.Warriors = 100;
  return world;
}

TEST(EconomyPass, RowMajorTurnsEachIncomeBeforeItsAction) {
  // Seed 323 draws Random(3) = 0, 0, 0 (three recruitments), 2 (a dispatch),
  // then Random(4) = 0 (up) and Random(6) = 3 (3 % stay home).
  constexpr uint32_t kSeed = 323;
  Rng probe(kSeed);
  ASSERT_EQ(probe.Random(3), 0u);
  ASSERT_EQ(probe.Random(3), 0u);
  ASSERT_EQ(probe.Random(3), 0u);
  ASSERT_EQ(probe.Random(3), 2u);
  ASSERT_EQ(probe.Random(4), 0u);
  ASSERT_EQ(probe.Random(6), 3u);

  auto world = TwoStatesWorld();
  Rng rng(kSeed);
  RunEconomy(*world, rng);
  EXPECT_EQ(rng.State(), probe.State()) << "six draws in all";

  // A's cities: factor 1 - (3 / 2) * 2 = -2, so each "pays" 0.25 * -2 = -0.5
  // of its rates to the capital (-10 gold, -20 food) and keeps 0.75 of them
  // plus Round(3 * 20 / 100) = 1: 16 gold, 31 food. Prices at tax 25: gold
  // 0.75 * 3 + 1 = 3.25, food 0.75 * 1.5 + 0.5 = 1.625. With 10 + 16 = 26 gold
  // and 31 food: min(Round(26 / 3.25), Round(31 / 1.625)) = min(8, 19) = 8
  // recruits for 26 gold and 13 food.
  for (auto [r, c] : {std::pair{1, 1}, std::pair{2, 1}}) {
    const Gostvo& city = world->Gos[r][c];
    EXPECT_EQ(city.Warriors, 8) << r << "," << c;
    EXPECT_EQ(city.Gold, 0) << r << "," << c;
    EXPECT_EQ(city.Food, 18) << r << "," << c;
  }
  // The capital's turn: 100 - 10 + 50 = 140 gold and 100 - 20 + 50 = 130
  // food, (1, 1)'s payment made and (2, 1)'s not yet: min(Round(43.08), 80) =
  // 43 recruits for Round(139.75) = 140 gold and Round(69.875) = 70 food.
  // Then (2, 1) pays: -10 gold, -20 food. (Tribute all first, or column-major
  // turns, would leave it 130 gold at its turn and 40 recruits; all last 150
  // and 46.)
  const Gostvo& capital = world->Gos[1][2];
  EXPECT_EQ(capital.Warriors, 43);
  EXPECT_EQ(capital.Gold, -10);
  EXPECT_EQ(capital.Food, 40);
  // C's capital keeps all it makes and dispatches: up is A's capital, so the
  // campaign goes there with Round(0.97 * 100) = 97 of its 100 warriors.
  const Gostvo& other = world->Gos[2][2];
  EXPECT_EQ(other.Gold, 3);
  EXPECT_EQ(other.Food, 4);
  EXPECT_EQ(other.Warriors, 3);
  const Pohod& campaign = world->Pohody[2][2];
  EXPECT_EQ(campaign.Active, 1);
  EXPECT_EQ(campaign.TargetRow, 1);
  EXPECT_EQ(campaign.TargetCol, 2);
  EXPECT_EQ(campaign.Troops, 97);
  for (auto [r, c] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
    EXPECT_TRUE(testing::IsBlank(world->Pohody[r][c])) << r << "," << c;
    EXPECT_EQ(world->Gos[r][c].Fortress, 0) << r << "," << c;
  }
  // The economy moves no city to another state and counts nothing.
  EXPECT_EQ(world->Gos[2][1].CapCol, 2);
  EXPECT_EQ(capital.Size, 3);
}

// The turns one at a time, as the rules state them.
void TurnByTurn(World& world, Rng& rng) {
  for (int32_t i = 1; i <= world.N; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      CollectIncome(world, i, j);
      ChooseCityAction(world, rng, i, j);
    }
  }
}

// 1 x 3, one state: the capital first, its two cities after it in the same
// row, paying it a large tribute after its turn. A pass that let a city act
// on its stocks as they stand later, and not as its turn found them, would
// recruit or build from the tribute of cities after it.
std::unique_ptr<World> TributeAfterTurnWorld() {
  auto world = testing::MakeWorld(1, 3);
  Gostvo& capital = world->Gos[1][1];
  capital.Size = 1;
  capital.TaxRate = 60;
  capital.GoldRate = 10;
  capital.FoodRate = 1000;
  capital.Food = 100000;
  capital.Gold = 90;
  for (int32_t c : {2, 3}) {
    Gostvo& city = world->Gos[1][c];
    city.IsCapital = false;
    city.CapRow = 1;
    city.CapCol = 1;
    city.GoldRate = 5000;
    city.FoodRate = 5000;
  }
  return world;
}

// A generated world of the given size and seed.
std::unique_ptr<World> Generated(int32_t n, int32_t m, uint32_t seed) {
  Rng rng(seed);
  return testing::GeneratedWorld(n, m, rng);
}

TEST(EconomyPass, SameAsTurnByTurn) {
  struct Case {
    const char* label;
    std::unique_ptr<World> start;
    int passes;
  };
  Case cases[] = {{"tribute after the turn", TributeAfterTurnWorld(), 3},
                  {"20 x 30", Generated(20, 30, 5582), 8},
                  {"60 x 70", Generated(60, 70, 8128), 4}};
  for (Case& c : cases) {
    // Several seeds, so that the capital of the hand-set row both builds and recruits.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      auto pass = std::make_unique<World>(*c.start);
      auto turns = std::make_unique<World>(*c.start);
      Rng passRng(seed), turnsRng(seed);
      for (int k = 0; k < c.passes; ++k) {
        RunEconomy(*pass, passRng);
        TurnByTurn(*turns, turnsRng);
      }
      ASSERT_EQ(passRng.State(), turnsRng.State()) << c.label << " seed " << seed;
      for (int32_t i = 1; i <= pass->N; ++i) {
        for (int32_t j = 1; j <= pass->M; ++j) {
          const Gostvo& a = pass->Gos[i][j];
          const Gostvo& b = turns->Gos[i][j];
          const Pohod& pa = pass->Pohody[i][j];
          const Pohod& pb = turns->Pohody[i][j];
          ASSERT_TRUE(a.Gold == b.Gold && a.Food == b.Food && a.Warriors == b.Warriors && a.Fortress == b.Fortress &&
                      pa.Active == pb.Active && pa.TargetRow == pb.TargetRow && pa.TargetCol == pb.TargetCol &&
                      pa.Troops == pb.Troops)
              << c.label << " seed " << seed << " at " << i << "," << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace virmal
