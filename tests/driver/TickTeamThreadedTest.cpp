// The team a run gets: none where it would not work, never more threads than cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "driver/RunTick.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

std::unique_ptr<World> Generated(int32_t n, int32_t m, Rng& rng) {
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  GenerateWorld(*world, rng);
  return world;
}

TEST(TeamFor, NoTeamForSmallMapsOrOneThread) {
  Rng rng(1);
  const auto small = Generated(49, 50, rng);  // 2,450 cities
  const auto large = Generated(50, 50, rng);
  ASSERT_LT(int64_t{small->N} * small->M, kSharedFromCities);
  ASSERT_GE(int64_t{large->N} * large->M, kSharedFromCities);
  EXPECT_EQ(TeamFor(*small, 6), nullptr);
  EXPECT_EQ(TeamFor(*large, 1), nullptr);
  const std::unique_ptr<TickTeam> team = TeamFor(*large, 64);
  if (Workers::Cores() < 2) {
    EXPECT_EQ(team, nullptr) << "one core: no thread besides the caller's";
  } else {
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->workers.Count(), std::min(64, Workers::Cores()));
  }
}

}  // namespace
}  // namespace virmal
