// Ticks rebuilt from checkpoints with the tick shared by a team are the
// ticks of the straight run on one thread, at every team size.
#include <gtest/gtest.h>

#include <memory>

#include "driver/CheckpointRun.h"

namespace virmal::testing {
namespace {

class RebuiltSharedTick : public ::testing::TestWithParam<int> {};

TEST_P(RebuiltSharedTick, IsTheStraightRunsTickOnOneThread) {
  const int threads = GetParam();
  Rng rng(1);
  auto world = GeneratedWorld(200, 200, rng, 4);
  Checkpoints checkpoints;
  std::string logText;
  const std::vector<StraightTick> straight = RunStraight(*world, rng, checkpoints, 100, nullptr, logText);
  TickTeam team(threads);
  for (uint64_t tick : TicksToRebuild(0, world->TicksDone, checkpoints.Spacing(), 4, threads)) {
    ExpectRebuilt(checkpoints, straight, logText, 0, tick, &team);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, RebuiltSharedTick, ::testing::Values(1, 3, 4, 6));

}  // namespace
}  // namespace virmal::testing
