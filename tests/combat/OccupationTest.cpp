// Occupation of a city whose warriors have all marched off: no draw, any army
// takes it, and only the owner's fields change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "combat/CombatCases.h"
#include "combat/Combat.h"

namespace virmal {
namespace {

using namespace combat_cases;
using ::testing::ElementsAre;
using testing::MakeWorld;
using testing::MemoryLog;
using testing::NameOf;

// capital picks the message template and also where the target's own capital lies. troops is the
// army sent and, since it becomes the garrison, the warriors expected afterwards.
struct OccupationRow {
  const char* label;
  bool capital;
  int32_t troops;
  const char* line;
};

class Occupation : public ::testing::TestWithParam<OccupationRow> {};

// Attacker (2,2) of "Урал", whose capital is (1,2); target (2,1) of "Тула", so the
// coordinates "2 1" show row before column and CapRow/CapCol come from the capital.
TEST_P(Occupation, WritesItsTemplateAndHandsOverOnlyTheOwner) {
  const OccupationRow& row = GetParam();
  auto world = MakeWorld(2, 2);
  SetName(*world, 1, 2, "Урал");
  SetName(*world, 2, 2, "Урал");
  Gostvo& attacker = world->Gos[2][2];
  // The attacker is a plain city whose capital is elsewhere, so the two cells can be told apart.
  // Copying the army's own cell into the target would give CapRow 2, where 1 is expected below.
  attacker.IsCapital = false;
  attacker.CapRow = 1;
  attacker.CapCol = 2;
  attacker.Warriors = 4;
  Gostvo& target = world->Gos[2][1];
  // The numbers 11 to 18 differ from one another, so a preserved field overwritten or swapped with
  // a neighbour shows. A capital points at itself, (2,1); the plain city points at (1,1).
  target = Gostvo{.Name = NameOf("Тула"), .IsCapital = row.capital, .CapCol = 1, .CapRow = row.capital ? 2 : 1,
                  .Fortress = 3, .Warriors = 0, .Gold = 11, .Food = 12, .GoldRate = 13, .FoodRate = 14,
                  .ColorR = 15, .ColorG = 16, .ColorB = 17, .TaxRate = 18, .Size = 7};
  // A city of Тула's that points at the capital keeps pointing at it.
  world->Gos[1][1].CapRow = 2;
  world->Gos[1][1].CapCol = 1;
  Send(*world, 2, 2, 2, 1, row.troops);
  // A copy, because target refers into the world and changes with it. It is taken after Send, so a
  // difference found below comes from the occupation alone.
  const Gostvo before = target;

  MemoryLog log;
  OccupyAbandonedCity(*world, log, 2, 2);

  EXPECT_THAT(log.Lines(), ElementsAre(row.line));
  EXPECT_EQ(target.Name, NameOf("Урал"));
  EXPECT_FALSE(target.IsCapital);
  EXPECT_EQ(target.CapRow, 1);
  EXPECT_EQ(target.CapCol, 2);
  EXPECT_EQ(target.Warriors, row.troops);
  // The army now stands as the garrison. Troops left in the record would join it again at closing,
  // as the names match by then: 9 would become 18.
  EXPECT_EQ(world->Pohody[2][2].Troops, 0);
  EXPECT_EQ(world->Pohody[2][2].Active, 1) << "closing is the pass's step";
  // Everything but the owner stays.
  EXPECT_EQ(target.Fortress, before.Fortress);
  EXPECT_EQ(target.Gold, before.Gold);
  EXPECT_EQ(target.Food, before.Food);
  EXPECT_EQ(target.GoldRate, before.GoldRate);
  EXPECT_EQ(target.FoodRate, before.FoodRate);
  EXPECT_EQ(target.ColorR, before.ColorR);
  EXPECT_EQ(target.ColorG, before.ColorG);
  EXPECT_EQ(target.ColorB, before.ColorB);
  EXPECT_EQ(target.TaxRate, before.TaxRate);
  EXPECT_EQ(target.Size, before.Size);
  EXPECT_EQ(world->Gos[1][1].CapRow, 2);
  EXPECT_EQ(world->Gos[1][1].CapCol, 1);
  EXPECT_EQ(attacker.Warriors, 4);
}

// Both templates run with 9 and with 0 troops: an army of zero writes the same line and still
// takes the city, leaving it with 0 warriors.
INSTANTIATE_TEST_SUITE_P(
    Templates, Occupation,
    ::testing::Values(
        OccupationRow{"Capital", true, 9,
                      "!!!Войска Урал напали на столицу Тула 2 1 и захватили её т.к. оттуда все ушли воевать!!!"},
        OccupationRow{"City", false, 9,
                      "!!!Войска Урал напали на город Тула и захватили 2 1 т.к. оттуда все ушли воевать!!!"},
        OccupationRow{"CapitalByAnArmyOfZero", true, 0,
                      "!!!Войска Урал напали на столицу Тула 2 1 и захватили её т.к. оттуда все ушли воевать!!!"},
        OccupationRow{"CityByAnArmyOfZero", false, 0,
                      "!!!Войска Урал напали на город Тула и захватили 2 1 т.к. оттуда все ушли воевать!!!"}),
    [](const ::testing::TestParamInfo<OccupationRow>& info) { return std::string(info.param.label); });

TEST(Occupation, IsChosenByThePassForAnEmptyUncounteredTargetAndDrawsNothing) {
  auto world = MakeWorld(1, 2);
  // Exactly 0 warriors leads to an occupation; a garrison of -1 is besieged instead. The target
  // has no campaign of its own, so nothing counters the army.
  world->Gos[1][2].Warriors = 0;
  Send(*world, 1, 1, 1, 2, 5);
  Rng rng(12345);
  const Rng before = rng;
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  EXPECT_THAT(log.Lines(),
              ElementsAre("!!!Войска a11 напали на столицу a12 1 2 и захватили её т.к. оттуда все ушли воевать!!!"));
  EXPECT_EQ(rng.State(), before.State());
  EXPECT_EQ(world->Gos[1][2].Name, world->Gos[1][1].Name);
  EXPECT_EQ(world->Gos[1][2].Warriors, 5) << "the army is the garrison, not added again at close";
  EXPECT_EQ(world->Gos[1][2].CapRow, 1);
  EXPECT_EQ(world->Gos[1][2].CapCol, 1);
  ExpectPassCleared(*world);
}

}  // namespace
}  // namespace virmal
