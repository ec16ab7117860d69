// The one tally of a world: states, leader and end, on small hand-set maps.
#include <gtest/gtest.h>

#include "politics/Politics.h"
#include "support/Fixture.h"
#include "world/Tally.h"

namespace virmal {
namespace {

using testing::MakeWorld;

TEST(Tally, FreshMapIsOneStatePerCity) {
  auto world = MakeWorld(2, 3);
  const Tally tally = TallyWorld(*world);
  EXPECT_EQ(tally.states, 6);
  ASSERT_NE(tally.leader, nullptr);
  EXPECT_EQ(tally.leader, &world->Gos[2][3]);  // the last of the equals
  EXPECT_EQ(tally.leaderRow, 2);
  EXPECT_EQ(tally.leaderCol, 3);
  EXPECT_EQ(tally.leaderSize, 1);
  EXPECT_FALSE(tally.over);
}

// Two capitals that fell to each other: the allegiance pass resolves the
// cycle into a root that is no capital. It is a state all the same (both
// cities count into it, and its Size is the whole map, which ends the run),
// though no capital leads.
TEST(Tally, RootThatIsNoCapitalIsAState) {
  auto world = MakeWorld(1, 2);
  for (int32_t c = 1; c <= 2; ++c) {
    Gostvo& city = world->Gos[1][c];
    city.IsCapital = false;
    city.CapRow = 1;
    city.CapCol = 3 - c;
    city.Size = 0;
  }
  ResolveAllegiances(*world);
  ASSERT_EQ(world->Gos[1][1].CapCol, 1);
  ASSERT_FALSE(world->Gos[1][1].IsCapital);
  ASSERT_EQ(world->Gos[1][1].Size, 2);
  const Tally tally = TallyWorld(*world);
  EXPECT_EQ(tally.states, 1);
  EXPECT_TRUE(tally.over);
  EXPECT_EQ(tally.leader, nullptr);
  EXPECT_EQ(tally.leaderSize, 0);
}

TEST(Tally, CitiesOutsideTheMapAreNotCounted) {
  auto world = MakeWorld(1, 1);
  world->Gos[1][2].Size = 5;
  world->Gos[1][2].IsCapital = true;
  world->Gos[2][1].Size = 5;
  const Tally tally = TallyWorld(*world);
  EXPECT_EQ(tally.states, 1);
  EXPECT_EQ(tally.leaderSize, 1);
  EXPECT_TRUE(tally.over);
}

}  // namespace
}  // namespace virmal
