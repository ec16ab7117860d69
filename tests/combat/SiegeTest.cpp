// Sieges on a 1 x 2 map: (1,1) besieges (1,2). The generator is set so that
// the round's first draw is n - 1; its second draw is then about 0.9686 n.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "combat/CombatCases.h"
#include "combat/Combat.h"

namespace virmal {
namespace {

using namespace combat_cases;
using ::testing::ElementsAreArray;
using testing::MakeWorld;
using testing::MemoryLog;

constexpr int32_t kHomeWarriors = 3;

struct SiegeRow {
  const char* label;
  int32_t warriors;
  int32_t fortress;
  int32_t troops;
  bool capital;
  Lines afterHeader;  // the lines that follow the four header lines
  bool falls;
  int32_t warriorsAfter;
  int draws;
};

Lines Rounds(int count, int64_t attackerKills, int64_t defenderKills) {
  Lines lines;
  for (int k = 0; k < count; ++k) Append(lines, Kills("a11", attackerKills, "a12", defenderKills));
  return lines;
}

Lines Then(Lines lines, const std::string& last) {
  lines.push_back(last);
  return lines;
}

const std::string kFailed = "+++++++++++Войска a11 не смогли сломить сопротивление города a12 +++++++++++";
const std::string kTookCapital = "+++++++++++Войска a11 победили и взяли столицу a12 1 2 +++++++++++";
const std::string kTookCity = "+++++++++++Войска a11 победили и взяли 1 2 +++++++++++";

class Siege : public ::testing::TestWithParam<SiegeRow> {};

TEST_P(Siege, WritesTheWholeSiegeAndLeavesTheRightOwner) {
  const SiegeRow& row = GetParam();
  auto world = MakeWorld(1, 2);
  world->Gos[1][1].Warriors = kHomeWarriors;
  Gostvo& target = world->Gos[1][2];
  target.Warriors = row.warriors;
  target.Fortress = row.fortress;
  target.IsCapital = row.capital;
  Send(*world, 1, 1, 1, 2, row.troops);
  Rng rng = RngWithState(kTopState);
  const Rng before = rng;
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  Lines expected = SiegeHeader("a11", "a12", row.troops, row.warriors, row.fortress);
  Append(expected, row.afterHeader);
  EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(DrawsBetween(before, rng), row.draws);
  EXPECT_EQ(target.Warriors, row.warriorsAfter);
  EXPECT_EQ(target.Name == world->Gos[1][1].Name, row.falls);
  EXPECT_EQ(target.CapCol, row.falls ? 1 : 2);
  EXPECT_EQ(target.IsCapital, row.capital && !row.falls);
  EXPECT_EQ(target.Fortress, row.fortress);
  EXPECT_EQ(world->Gos[1][1].Warriors, kHomeWarriors) << "an army never returns home";
  ExpectPassCleared(*world);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Siege,
    ::testing::Values(
        // Round 1: Random(1 * 2) = 1 attacker lost; R = 10 / 1.2 -> 8, Random(8) = 7, capped at 1.
        SiegeRow{"FallsCapital", 1, 1, 10, true, Then(Rounds(1, 1, 1), kTookCapital), true, 9, 2},
        SiegeRow{"FallsCity", 1, 1, 10, false, Then(Rounds(1, 1, 1), kTookCity), true, 9, 2},
        // Random(10) = 9 capped at the army of 1; R = 1 kills nobody.
        SiegeRow{"Fails", 10, 0, 1, true, Then(Rounds(1, 0, 1), kFailed), false, 10, 2},
        // Random(6) = 5 takes the army of 5; R = 5 / 1.2 -> 4, Random(4) = 3 takes the garrison of 3:
        // both at 0, and the failure is tested first.
        SiegeRow{"BothSidesAtZeroFails", 3, 1, 5, true, Then(Rounds(1, 3, 5), kFailed), false, 0, 2},
        // A negative garrison counts as defended and falls before any fighting.
        SiegeRow{"NegativeGarrisonFallsAtOnce", -5, 2, 6, true, {kTookCapital}, true, 6, 0},
        SiegeRow{"EmptyArmyFailsAtOnce", 5, 0, 0, true, {kFailed}, false, 5, 0},
        SiegeRow{"EmptyArmyLeavesANegativeGarrisonAtZero", -3, 0, 0, true, {kFailed}, false, 0, 0},
        // Random(1) and R = 1: nobody dies in 20 rounds; 44 lines, no closing line, the army is lost.
        SiegeRow{"UndecidedAfterTwentyRounds", 1, 0, 1, true, Rounds(20, 0, 0), false, 1, 40}),
    [](const ::testing::TestParamInfo<SiegeRow>& info) { return std::string(info.param.label); });

TEST(Siege, GarrisonBeatenInTheTwentiethRoundKeepsItsOwner) {
  // Seed 193217 draws Random(2) = 0 in the second draw of rounds 1 to 19 and 1 in round 20.
  Rng rng(193217);
  {
    Rng probe = rng;
    for (int k = 1; k <= 20; ++k) {
      ASSERT_EQ(probe.Random(1), 0u);
      ASSERT_EQ(probe.Random(2), k == 20 ? 1u : 0u) << "round " << k;
    }
  }
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Warriors = 1;
  Send(*world, 1, 1, 1, 2, 2);
  MemoryLog log;

  ResolveCampaigns(*world, rng, log);

  Lines expected = SiegeHeader("a11", "a12", 2, 1, 0);
  Append(expected, Rounds(19, 0, 0));
  Append(expected, Kills("a11", 1, "a12", 0));
  EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(log.Lines().size(), 44u);
  EXPECT_EQ(world->Gos[1][2].Warriors, 0);
  EXPECT_EQ(world->Gos[1][2].Name, testing::NameOf("a12"));
  EXPECT_TRUE(world->Gos[1][2].IsCapital);
  ExpectPassCleared(*world);
}

// One round against fortress F: R = T / (F * 0.2 + 1.0), rounded ties to even, bounds the
// second draw. With that draw made at the top state, the defenders lose R - 1 (0 when R is 0).
struct ReachRow {
  const char* label;
  int32_t fortress;
  int32_t troops;
  int32_t defendersLost;
};

class SiegeReach : public ::testing::TestWithParam<ReachRow> {};

TEST_P(SiegeReach, BoundsTheDefendersLosses) {
  const ReachRow& row = GetParam();
  constexpr int32_t kGarrison = 100;
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Warriors = kGarrison;
  world->Gos[1][2].Fortress = row.fortress;
  Send(*world, 1, 1, 1, 2, row.troops);
  Rng rng = RngWithState(kTopState, 1);
  Rng probe = rng;
  const auto strikeDraw = static_cast<int32_t>(probe.Random(static_cast<uint32_t>(kGarrison * (row.fortress + 1))));
  probe.Random(0);
  MemoryLog log;

  SiegeRound(*world, rng, log, 1, 1);

  const int32_t attackersLost = std::min(strikeDraw, row.troops);
  EXPECT_THAT(log.Lines(), ElementsAreArray(Kills("a11", row.defendersLost, "a12", attackersLost)));
  EXPECT_EQ(world->Gos[1][2].Warriors, kGarrison - row.defendersLost);
  EXPECT_EQ(world->Pohody[1][1].Troops, row.troops - attackersLost);
  EXPECT_EQ(rng.State(), probe.State()) << "two draws a round, Random(0) included";
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, SiegeReach,
    ::testing::Values(ReachRow{"Fortress5Army1ReachZero", 5, 1, 0},   // 0.5 -> 0
                      ReachRow{"Fortress5Army3ReachTwo", 5, 3, 1},    // 1.5 -> 2
                      ReachRow{"Fortress5Army5ReachTwo", 5, 5, 1},    // 2.5 -> 2
                      ReachRow{"Fortress5Army7ReachFour", 5, 7, 3},   // 3.5 -> 4
                      ReachRow{"Fortress0Army9ReachNine", 0, 9, 8},   // Random(T)
                      ReachRow{"Fortress1Army10ReachEight", 1, 10, 7},  // 8.33 -> 8
                      ReachRow{"Fortress10Army50ReachSeventeen", 10, 50, 16}),  // 16.67 -> 17
    [](const ::testing::TestParamInfo<ReachRow>& info) { return std::string(info.param.label); });

// W * (F + 1) past 2^31 - 1: the first draw is from 2^31 - 1, made here at the top state,
// so it is 2^31 - 2 and an army of 2^31 - 1 keeps exactly 1.
struct StrikeRow {
  const char* label;
  int32_t warriors;
  int32_t fortress;
  int32_t troops;
  int32_t attackersLost;
};

class SiegeStrike : public ::testing::TestWithParam<StrikeRow> {};

TEST_P(SiegeStrike, NeverGoesNegative) {
  const StrikeRow& row = GetParam();
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Warriors = row.warriors;
  world->Gos[1][2].Fortress = row.fortress;
  Send(*world, 1, 1, 1, 2, row.troops);
  Rng rng = RngWithState(kTopState);
  Rng probe = rng;
  probe.Random(0);
  probe.Random(0);
  MemoryLog log;

  SiegeRound(*world, rng, log, 1, 1);

  const Lines lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Войска a12 убили " + Num(row.attackersLost) + " человек ");
  EXPECT_EQ(world->Pohody[1][1].Troops, row.troops - row.attackersLost);
  EXPECT_GE(world->Gos[1][2].Warriors, 0);
  EXPECT_LE(world->Gos[1][2].Warriors, row.warriors);
  EXPECT_EQ(lines[0].find('-'), std::string::npos) << lines[0];
  EXPECT_EQ(rng.State(), probe.State()) << "still two draws";
}

constexpr int32_t kMax = INT32_MAX;
constexpr int32_t k2To30 = 1 << 30;

INSTANTIATE_TEST_SUITE_P(
    Overflow, SiegeStrike,
    ::testing::Values(StrikeRow{"ProductJustBelowTheLimit", k2To30 - 1, 1, kMax, kMax - 2},  // Random(2^31 - 2)
                      StrikeRow{"ProductAtTheLimit", kMax, 0, kMax, kMax - 1},
                      StrikeRow{"ProductWrapsToZeroIn32Bits", k2To30, 3, kMax, kMax - 1},      // 2^32
                      StrikeRow{"ProductWrapsNegativeIn32Bits", k2To30, 2, kMax, kMax - 1},    // 3 * 2^30
                      StrikeRow{"LargestProduct", kMax, kMax, kMax, kMax - 1},
                      StrikeRow{"SmallArmyIsUsedUpNotGrown", k2To30, 2, 10, 10}),
    [](const ::testing::TestParamInfo<StrikeRow>& info) { return std::string(info.param.label); });

TEST(Siege, EmptyArmyDrawsNothing) {
  // Called straight, even against an empty city: the failure comes first.
  auto world = MakeWorld(1, 2);
  world->Gos[1][2].Warriors = 0;
  Send(*world, 1, 1, 1, 2, 0);
  Rng rng(99);
  MemoryLog log;

  BesiegeCity(*world, rng, log, 1, 1);

  Lines expected = SiegeHeader("a11", "a12", 0, 0, 0);
  expected.push_back(kFailed);
  EXPECT_THAT(log.Lines(), ElementsAreArray(expected));
  EXPECT_EQ(rng.State(), 99u);
  EXPECT_EQ(world->Gos[1][2].Name, testing::NameOf("a12"));
}

}  // namespace
}  // namespace virmal
