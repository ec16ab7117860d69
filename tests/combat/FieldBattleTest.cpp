// Field battles between two campaigns aimed at each other, told through the
// whole log of the pass: the battle, the storm that may follow it, and what the
// defending army does when the scan reaches its own cell. The generator is set
// so that the first draw of the pass is n - 1 and the second about 0.9686 n.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "combat/CombatCases.h"
#include "combat/Combat.h"

namespace virmal {
namespace {

using namespace combat_cases;
using ::testing::ElementsAreArray;
using testing::MakeWorld;
using testing::MemoryLog;
using testing::NameOf;

struct Cell {
  int32_t r;
  int32_t c;
};

struct BattleRow {
  const char* label;
  int32_t n, m;
  Cell home, target;  // home comes first in the scan
  int32_t attack, defend;
  int32_t targetWarriors, targetFortress;
  bool targetCapital;
  int32_t homeWarriors;
  Lines log;
  int draws;
  const char* targetOwnerAfter;
  int32_t targetWarriorsAfter;
  const char* homeOwnerAfter;
  int32_t homeWarriorsAfter;
};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) Append(all, part);
  return all;
}

Lines Repeat(int count, const Lines& part) {
  Lines all;
  for (int k = 0; k < count; ++k) Append(all, part);
  return all;
}

const std::string kA11Lost = "+++++++++++Войска a11 проиграли сражение с a12 +++++++++++";
const std::string kA11Won = "+++++++++++Войска a11 победили и взяли 1 2 +++++++++++";
const std::string kA12OccupiesA11 =
    "!!!Войска a12 напали на столицу a11 1 1 и захватили её т.к. оттуда все ушли воевать!!!";

const BattleRow kBattles[] = {
    // Round 1: Random(100) = 99 takes the whole army of 2, Random(2) = 1 defender dies. Round 2
    // is lost; then a12's 99 meet (1,1), empty: an occupation, though the battle was fought
    // against an empty city.
    {"LostThenTheDefendersOccupyTheHomeCity", 1, 2, {1, 1}, {1, 2}, 2, 100, 0, 0, true, 0,
     Join({FieldHeader("a11", "a12", 2, 100), Kills("a11", 1, "a12", 2), {kA11Lost, kA12OccupiesA11}}), 2,
     "a12", 0, "a12", 99},
    // The same, but the home city holds a negative garrison: a12's 99 besiege it and it falls at once.
    {"LostThenTheDefendersBesiegeTheHomeCity", 1, 2, {1, 1}, {1, 2}, 2, 100, 0, 0, true, -2,
     Join({FieldHeader("a11", "a12", 2, 100), Kills("a11", 1, "a12", 2), {kA11Lost},
           SiegeHeader("a12", "a11", 99, -2, 0),
           {"+++++++++++Войска a12 победили и взяли столицу a11 1 1 +++++++++++"}}),
     2, "a12", 0, "a12", 99},
    {"EmptyAttackerLosesWithoutADraw", 1, 2, {1, 1}, {1, 2}, 0, 5, 7, 0, true, 0,
     Join({FieldHeader("a11", "a12", 0, 5), {kA11Lost, kA12OccupiesA11}}), 0, "a12", 7, "a12", 5},
    // No defending army: round 1 storms the city (9 lines: Random(2) = 1 attacker and 1 defender
    // die, then a field round of zeros), round 2 takes it (6 lines). a12's empty campaign then
    // finds its cell under a11, aimed at a11: a silent reinforcement by 0.
    {"WonAndStormedOverTwoRounds", 1, 2, {1, 1}, {1, 2}, 10, 0, 1, 1, true, 5,
     Join({FieldHeader("a11", "a12", 10, 0), {kA11Won}, SiegeHeader("a11", "a12", 10, 1, 1),
           Kills("a11", 1, "a12", 1), Kills("a11", 0, "a12", 0), {kA11Won}, SiegeHeader("a11", "a12", 9, 0, 1),
           {"___________Войска a11 победили и взяли столицу a12 1 2 ___________"}}),
     4, "a11", 9, "a11", 5},
    {"WonAgainstAnEmptyCityFallsInTheFirstRound", 1, 2, {1, 1}, {1, 2}, 10, 0, 0, 2, false, 5,
     Join({FieldHeader("a11", "a12", 10, 0), {kA11Won}, SiegeHeader("a11", "a12", 10, 0, 2),
           {"___________Войска a11 победили и взяли 1 2 ___________"}}),
     0, "a11", 10, "a11", 5},
    // The storm's siege round (Random(10) = 9) uses up the army of 1: the next round is the
    // battle's loss line, not the siege's. a12's empty campaign then occupies (1,1) with 0.
    {"ArmyUsedUpByTheStormLosesTheBattle", 1, 2, {1, 1}, {1, 2}, 1, 0, 10, 0, true, 0,
     Join({FieldHeader("a11", "a12", 1, 0), {kA11Won}, SiegeHeader("a11", "a12", 1, 10, 0),
           Kills("a11", 0, "a12", 1), Kills("a11", 0, "a12", 0), {kA11Lost, kA12OccupiesA11}}),
     4, "a12", 10, "a12", 0},
    // Armies of 1 and 1 draw Random(1): 20 rounds without a death and no closing line. The
    // pair is vertical; the attacker's army is lost, the defender's fights on from (2,2).
    {"UndecidedDefendersFightOnLater", 2, 2, {1, 2}, {2, 2}, 1, 1, 4, 0, true, 0,
     Join({FieldHeader("a12", "a22", 1, 1), Repeat(20, Kills("a12", 0, "a22", 0)),
           {"!!!Войска a22 напали на столицу a12 1 2 и захватили её т.к. оттуда все ушли воевать!!!"}}),
     40, "a22", 4, "a22", 1},
};

class FieldBattle : public ::testing::TestWithParam<BattleRow> {};

TEST_P(FieldBattle, WholePassLog) {
  const BattleRow& row = GetParam();
  auto world = MakeWorld(row.n, row.m);
  Gostvo& home = world->Gos[row.home.r][row.home.c];
  Gostvo& target = world->Gos[row.target.r][row.target.c];
  home.Warriors = row.homeWarriors;
  target.Warriors = row.targetWarriors;
  target.Fortress = row.targetFortress;
  target.IsCapital = row.targetCapital;
  Send(*world, row.home.r, row.home.c, row.target.r, row.target.c, row.attack);
  Send(*world, row.target.r, row.target.c, row.home.r, row.home.c, row.defend);
  Rng rng = RngWithState(kTopState);
  const Rng before = rng;
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  EXPECT_THAT(log.Lines(), ElementsAreArray(row.log));
  EXPECT_EQ(DrawsBetween(before, rng), row.draws);
  EXPECT_EQ(target.Name, NameOf(row.targetOwnerAfter));
  EXPECT_EQ(target.Warriors, row.targetWarriorsAfter);
  EXPECT_EQ(home.Name, NameOf(row.homeOwnerAfter));
  EXPECT_EQ(home.Warriors, row.homeWarriorsAfter);
  EXPECT_EQ(target.Fortress, row.targetFortress);
  ExpectPassCleared(*world);
}

INSTANTIATE_TEST_SUITE_P(Battles, FieldBattle, ::testing::ValuesIn(kBattles),
                         [](const ::testing::TestParamInfo<BattleRow>& info) { return std::string(info.param.label); });

TEST(FieldBattle, CapturedCellsFollowTheCaptorsCapital) {
  // a11's capital is (1,1); after the storm (1,2) points there and is no longer a capital.
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Warriors = 0;
  Send(*world, 1, 1, 1, 2, 3);
  Send(*world, 1, 2, 1, 1, 0);
  Rng rng(5);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  const Gostvo& taken = world->Gos[1][2];
  EXPECT_FALSE(taken.IsCapital);
  EXPECT_EQ(taken.CapRow, 1);
  EXPECT_EQ(taken.CapCol, 1);
  EXPECT_TRUE(world->Gos[1][1].IsCapital);
  EXPECT_EQ(log.Lines().back(), "___________Войска a11 победили и взяли столицу a12 1 2 ___________");
}

TEST(FieldBattle, EveryRoundDrawsAgainstTheDefendingArmyFirst) {
  // Random(D) gives the attackers' losses, then Random(A) the defenders', both from the counts
  // at the start of the round; the probe replays the seed's draws.
  auto world = MakeWorld(1, 2);
  Send(*world, 1, 1, 1, 2, 40);
  Send(*world, 1, 2, 1, 1, 45);
  Rng rng(2076);  // five rounds, and the attackers lose
  Rng probe = rng;
  int32_t a = 40, d = 45;
  Lines expected = FieldHeader("a11", "a12", 40, 45);
  int round = 0;
  for (; round < 20 && a > 0 && d > 0; ++round) {
    const auto attackersLost = std::min(static_cast<int32_t>(probe.Random(static_cast<uint32_t>(d))), a);
    const auto defendersLost = std::min(static_cast<int32_t>(probe.Random(static_cast<uint32_t>(a))), d);
    Append(expected, Kills("a11", defendersLost, "a12", attackersLost));
    d -= defendersLost;
    a -= attackersLost;
  }
  ASSERT_EQ(round, 5);
  ASSERT_EQ(a, 0);
  ASSERT_GT(d, 0);
  expected.push_back(kA11Lost);
  MemoryLog log;

  FightFieldBattle(*world, rng, log, 1, 1);

  EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(world->Pohody[1][1].Troops, 0);
  EXPECT_EQ(world->Pohody[1][2].Troops, d);
  EXPECT_EQ(world->Pohody[1][2].Active, 1) << "the defending army's campaign stays pending";
  EXPECT_EQ(rng.State(), probe.State());
}

}  // namespace
}  // namespace virmal
