// The pass as a whole: row-major order, each cell closed before the next, so a
// capture is seen by every later campaign of the same pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "combat/CombatCases.h"
#include "combat/Combat.h"
#include "driver/RunTick.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

using namespace combat_cases;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::MakeWorld;
using testing::MemoryLog;
using testing::NameOf;

TEST(ResolveCampaigns, WithoutCampaignsLogsNothingAndLeavesEverySize) {
  auto world = MakeWorld(2, 2);
  world->Gos[2][1].Warriors = 8;
  Rng rng(1);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  EXPECT_THAT(log.Lines(), IsEmpty());
  EXPECT_EQ(rng.State(), 1u);
  EXPECT_EQ(world->Gos[2][1].Warriors, 8);
  ExpectPassCleared(*world);
}

TEST(ResolveCampaigns, TwoStatesOfTheSameNameReinforceEachOtherSilently) {
  // Distinct capitals, one name: the pass compares names only. Even campaigns aimed at each
  // other are two reinforcements.
  auto world = MakeWorld(1, 2);
  SetName(*world, 1, 1, "Русь");
  SetName(*world, 1, 2, "Русь");
  world->Gos[1][1].Warriors = 2;
  world->Gos[1][2].Warriors = 3;
  Send(*world, 1, 1, 1, 2, 7);
  Send(*world, 1, 2, 1, 1, 4);
  Rng rng(1);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  EXPECT_THAT(log.Lines(), IsEmpty());
  EXPECT_EQ(rng.State(), 1u);
  EXPECT_EQ(world->Gos[1][2].Warriors, 10);
  EXPECT_EQ(world->Gos[1][1].Warriors, 6);
  for (int32_t c : {1, 2}) {
    EXPECT_TRUE(world->Gos[1][c].IsCapital);
    EXPECT_EQ(world->Gos[1][c].CapRow, 1);
    EXPECT_EQ(world->Gos[1][c].CapCol, c);
  }
  ExpectPassCleared(*world);
}

TEST(ResolveCampaigns, ACampaignToAnOwnCityJoinsItsGarrison) {
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Name = world->Gos[1][1].Name;
  world->Gos[1][2].IsCapital = false;
  world->Gos[1][2].CapCol = 1;
  world->Gos[1][1].Warriors = 2;
  Send(*world, 1, 2, 1, 1, 5);
  Rng rng(1);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  EXPECT_THAT(log.Lines(), IsEmpty());
  EXPECT_EQ(world->Gos[1][1].Warriors, 7);
  ExpectPassCleared(*world);
}

// 1 x 3: a11 occupies (1,2), whose own campaign against (1,3) is still pending (and is not
// aimed at (1,1), so it does not counter). When the scan reaches (1,2) that campaign is
// fought under a11's name, and a captured (1,3) follows a11's capital.
struct PendingRow {
  const char* label;
  int32_t lastWarriors;
  Lines secondEngagement;
};

class CapturedBeforeItsTurn : public ::testing::TestWithParam<PendingRow> {};

TEST_P(CapturedBeforeItsTurn, FightsItsPendingCampaignUnderTheCaptorsName) {
  const PendingRow& row = GetParam();
  auto world = MakeWorld(1, 3);
  world->Gos[1][2].Warriors = 0;
  world->Gos[1][3].Warriors = row.lastWarriors;
  Send(*world, 1, 1, 1, 2, 4);
  Send(*world, 1, 2, 1, 3, 6);
  Rng rng(77);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  Lines expected = {"!!!Войска a11 напали на столицу a12 1 2 и захватили её т.к. оттуда все ушли воевать!!!"};
  Append(expected, row.secondEngagement);
  EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(world->Gos[1][2].Warriors, 4);
  const Gostvo& last = world->Gos[1][3];
  EXPECT_EQ(last.Name, NameOf("a11"));
  EXPECT_EQ(last.Warriors, 6);
  EXPECT_EQ(last.CapRow, 1);
  EXPECT_EQ(last.CapCol, 1) << "the captor's capital, not the cell that marched";
  EXPECT_FALSE(last.IsCapital);
  ExpectPassCleared(*world);
}

INSTANTIATE_TEST_SUITE_P(
    Engagements, CapturedBeforeItsTurn,
    ::testing::Values(
        PendingRow{"Occupation", 0,
                   {"!!!Войска a11 напали на столицу a13 1 3 и захватили её т.к. оттуда все ушли воевать!!!"}},
        PendingRow{"Siege", -1,
                   {"-----------Войска a11 напали на город a13, но город держит оборону-----------",
                    "Воинов у a11 - 6", "Воинов у a13 - -1", "В городе крепость уровня - 0",
                    "+++++++++++Войска a11 победили и взяли столицу a13 1 3 +++++++++++"}}),
    [](const ::testing::TestParamInfo<PendingRow>& info) { return std::string(info.param.label); });

TEST(ResolveCampaigns, CapturedCitysCampaignJoinsATargetOfTheCaptorsName) {
  // 2 x 2: a12's army marched on (2,2), a city of a11's. Once a11 holds (1,2), that army is a11's.
  auto world = MakeWorld(2, 2);
  world->Gos[1][2].Warriors = 0;
  Gostvo& own = world->Gos[2][2];
  own.Name = world->Gos[1][1].Name;
  own.IsCapital = false;
  own.CapRow = 1;
  own.CapCol = 1;
  own.Warriors = 2;
  Send(*world, 1, 1, 1, 2, 4);
  Send(*world, 1, 2, 2, 2, 6);
  Rng rng(77);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  EXPECT_THAT(log.Lines(),
              ElementsAre("!!!Войска a11 напали на столицу a12 1 2 и захватили её т.к. оттуда все ушли воевать!!!"));
  EXPECT_EQ(own.Warriors, 8);
  EXPECT_EQ(rng.State(), 77u);
  ExpectPassCleared(*world);
}

TEST(ResolveCampaigns, ALaterCampaignMeetsTheCaptor) {
  // 2 x 2: a11 takes the empty (1,2) with 4; a22's army of 3 then besieges a11 there.
  // Round 1 at the top state: Random(4) = 3 takes the army, Random(3) = 2 defenders die.
  auto world = MakeWorld(2, 2);
  world->Gos[1][2].Warriors = 0;
  Send(*world, 1, 1, 1, 2, 4);
  Send(*world, 2, 2, 1, 2, 3);
  Rng rng = RngWithState(kTopState);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  Lines expected = {"!!!Войска a11 напали на столицу a12 1 2 и захватили её т.к. оттуда все ушли воевать!!!"};
  Append(expected, SiegeHeader("a22", "a11", 3, 4, 0));
  Append(expected, Kills("a22", 2, "a11", 3));
  expected.push_back("+++++++++++Войска a22 не смогли сломить сопротивление города a11 +++++++++++");
  EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(world->Gos[1][2].Name, NameOf("a11"));
  EXPECT_EQ(world->Gos[1][2].Warriors, 2);
  ExpectPassCleared(*world);
}

TEST(ResolveCampaigns, RowsFedWithTheirCampaignsListedGiveTheSamePass) {
  // A world from a run, right after its economy: many campaigns, some against
  // each other. Fed row by row with the columns of each row's campaigns, the
  // pass must fight the same battles as the scan of every cell.
  auto start = std::make_unique<World>();
  start->N = 20;
  start->M = 30;
  Rng rng(777);
  GenerateWorld(*start, rng);
  MemoryLog warmUp;
  for (int t = 0; t < 25; ++t) RunTick(*start, rng, warmUp, nullptr);
  RunEconomy(*start, rng);
  auto scanned = std::make_unique<World>(*start);
  auto listed = std::make_unique<World>(*start);
  Rng scannedRng = rng, listedRng = rng;
  MemoryLog scannedLog, listedLog;
  ResolveCampaigns(*scanned, scannedRng, scannedLog);
  int campaigns = 0;
  for (int32_t i = 1; i <= start->N; ++i) {
    std::vector<uint8_t> cols;
    for (int32_t j = 1; j <= start->M; ++j) {
      if (start->Pohody[i][j].Active != 0) cols.push_back(static_cast<uint8_t>(j));
    }
    campaigns += static_cast<int>(cols.size());
    ResolveCampaignsAt(*listed, listedRng, listedLog, i, cols.data(), static_cast<int32_t>(cols.size()));
  }
  ASSERT_GT(campaigns, 10);
  EXPECT_EQ(listedRng.State(), scannedRng.State());
  EXPECT_TRUE(listedLog.Text() == scannedLog.Text());
  EXPECT_TRUE(FormatDump(*listed, 0) == FormatDump(*scanned, 0));
  ExpectPassCleared(*listed, false);
}

TEST(CloseCampaign, LosesAnArmyFacingAnotherNameAndClearsTheRecord) {
  auto world = MakeWorld(1, 2);
  world->Gos[1][1].Warriors = 1;
  world->Gos[1][2].Warriors = 2;
  Send(*world, 1, 1, 1, 2, 9);

  CloseCampaign(*world, 1, 1);

  EXPECT_EQ(world->Gos[1][1].Warriors, 1);
  EXPECT_EQ(world->Gos[1][2].Warriors, 2);
  EXPECT_EQ(world->Pohody[1][1].Active, 0);
  EXPECT_EQ(world->Pohody[1][1].TargetRow, 0);
  EXPECT_EQ(world->Pohody[1][1].TargetCol, 0);
  EXPECT_EQ(world->Pohody[1][1].Troops, 0);
  EXPECT_EQ(world->Gos[1][1].Size, 1) << "the tick driver clears the sizes";
  EXPECT_EQ(world->Gos[1][2].Size, 1);
}

TEST(SeizeCity, OverwritesTheGarrisonWithTheArmy) {
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Warriors = 50;
  Send(*world, 1, 1, 1, 2, 9);

  SeizeCity(*world, 1, 1);

  EXPECT_EQ(world->Gos[1][2].Warriors, 9);
  EXPECT_EQ(world->Gos[1][2].Name, NameOf("a11"));
  EXPECT_EQ(world->Pohody[1][1].Troops, 0);
  EXPECT_TRUE(world->Gos[1][2].IsCapital) << "the engagement clears it, before its message";
}

}  // namespace
}  // namespace virmal
