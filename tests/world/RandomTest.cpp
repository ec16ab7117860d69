// The generator: state s becomes s * 134775813 + 1 (mod 2^32), the draw is the
// high half of n times the new state. Expected values computed by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "world/Random.h"

namespace virmal {
namespace {

struct DrawRow {
  uint32_t n;
  uint32_t state;  // after the draw
  uint32_t value;
};

TEST(Rng, FollowsTheLcgFromSeedZero) {
  // Random(0) is 0 and still advances; Random(2^32 - 1) shows the 64-bit product.
  const DrawRow rows[] = {{100, 1u, 0},           {100, 134775814u, 3},         {100, 3698175007u, 86},
                          {0, 870078620u, 0},      {4294967295u, 1172187917u, 1172187916u},
                          {1, 2884733762u, 0},     {90, 1368768587u, 28},        {300, 694906232u, 48}};
  Rng rng(0);
  int k = 0;
  for (const DrawRow& row : rows) {
    EXPECT_EQ(rng.Random(row.n), row.value) << "draw " << k;
    EXPECT_EQ(rng.State(), row.state) << "draw " << k;
    ++k;
  }
}

TEST(Rng, StateWrapsModulo32Bits) {
  Rng rng(0xFFFFFFFFu);
  EXPECT_EQ(rng.Random(1000), 968u);
  EXPECT_EQ(rng.State(), 4160191484u);
}

TEST(Rng, EveryDrawAdvancesTheStateTheSameWhateverN) {
  // The number of draws, not their ranges, decides the state: Random(0) counts.
  Rng a(12345), b(12345);
  a.Random(3);
  a.Random(0);
  a.Random(6);
  b.Random(1000);
  b.Random(1);
  b.Random(4294967295u);
  EXPECT_EQ(a.State(), b.State());
  EXPECT_NE(a.State(), 12345u);
}

TEST(Rng, DrawsStayBelowN) {
  Rng rng(7);
  for (uint32_t n : {1u, 2u, 3u, 90u, 101u, 256u, 300u}) {
    for (int k = 0; k < 1000; ++k) ASSERT_LT(rng.Random(n), n);
  }
}

TEST(Rng, SetStateRestartsTheSequence) {
  Rng rng(12345);
  EXPECT_EQ(rng.Random(3), 1u);
  EXPECT_EQ(rng.Random(4), 1u);
  EXPECT_EQ(rng.Random(6), 0u);
  EXPECT_EQ(rng.State(), 342459380u);
  rng.SetState(12345);
  EXPECT_EQ(rng.Random(3), 1u);
  EXPECT_EQ(rng.State(), 1655067934u);
}

}  // namespace
}  // namespace virmal
