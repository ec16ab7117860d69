// Long runs over many seeds and map shapes, the invariants after every tick.
// Some shards are chosen to reach the regimes only long runs reach: Gold and
// Food wrapping round 32 bits, fortresses and garrisons so large that a siege's
// strike range W * (F + 1) passes 2^31 - 1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sim/CheckedRun.h"

namespace virmal::testing {
namespace {

struct Shard {
  const char* label;
  int32_t n, m;
  uint32_t firstSeed, seeds;
  uint64_t tickLimit;
  bool wantWideSiege;  // some run of the shard must reach W * (F + 1) > 2^31 - 1
  bool wantGoldWrap;
};
void PrintTo(const Shard& p, std::ostream* os) { *os << p.label; }

class Soak : public ::testing::TestWithParam<Shard> {};

TEST_P(Soak, InvariantsHoldToTheEndOrTheTickLimit) {
  const Shard& s = GetParam();
  RunReport total;
  for (uint32_t seed = s.firstSeed; seed < s.firstSeed + s.seeds; ++seed) {
    const RunReport r = RunChecked({s.n, s.m, seed, s.tickLimit});
    ASSERT_EQ(r.failure, "") << s.n << " x " << s.m << " seed " << seed;
    total.ticks += r.ticks;
    total.wideSieges += r.wideSieges;
    total.goldWraps += r.goldWraps;
    total.foodWraps += r.foodWraps;
    total.revolts += r.revolts;
    total.sameNameRevolts += r.sameNameRevolts;
    total.ghosts += r.ghosts;
    total.over += r.over;
    if (r.widestStrike > total.widestStrike) total.widestStrike = r.widestStrike;
    if (r.topFortress > total.topFortress) total.topFortress = r.topFortress;
  }
  RecordProperty("ticks", std::to_string(total.ticks));
  RecordProperty("ended", std::to_string(total.over));
  RecordProperty("wide_sieges", std::to_string(total.wideSieges));
  RecordProperty("widest_strike", std::to_string(total.widestStrike));
  RecordProperty("gold_wraps", std::to_string(total.goldWraps));
  RecordProperty("food_wraps", std::to_string(total.foodWraps));
  RecordProperty("top_fortress", std::to_string(total.topFortress));
  RecordProperty("revolts", std::to_string(total.revolts));
  RecordProperty("same_name_revolts", std::to_string(total.sameNameRevolts));
  RecordProperty("ghost_ticks", std::to_string(total.ghosts));
  if (s.wantWideSiege) {
    EXPECT_GT(total.wideSieges, 0u) << "no siege drew from a range past 2^31 - 1";
  }
  if (s.wantGoldWrap) {
    EXPECT_GT(total.goldWraps, 0u) << "no Gold field wrapped";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shards, Soak,
    ::testing::Values(Shard{"OneByOne", 1, 1, 0, 50, 1, false, false},
                      Shard{"Row1x200", 1, 200, 100, 30, 1500, true, true},
                      Shard{"Column200x1", 200, 1, 100, 30, 1500, false, false},
                      Shard{"Map7x13", 7, 13, 100, 60, 5000, false, false},
                      Shard{"Map20x30", 20, 30, 100, 30, 2000, false, false},
                      Shard{"Map200x200", 200, 200, 100, 4, 8, false, false},
                      // Long runs: these seeds were picked to reach the wide regimes.
                      Shard{"Row1x200Seed2Long", 1, 200, 2, 1, 20000, true, true},
                      Shard{"Column200x1Seed1Long", 200, 1, 1, 1, 20000, true, false},
                      Shard{"Map20x30Seed1ToEnd", 20, 30, 1, 1, 5000, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal::testing
