// Whole runs with the tick shared by a team of threads against the same runs
// on one thread: the log and the world must be the same bytes after every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/Fixture.h"
#include "driver/RunTick.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal::testing {
namespace {

struct SharedRun {
  const char* label;
  int32_t n, m;
  uint32_t seed;
  int ticks;
  int threads;
};
void PrintTo(const SharedRun& p, std::ostream* os) { *os << p.label; }

// One run's world, generator and log, ticked on demand.
struct OneRun {
  OneRun(int32_t n, int32_t m, uint32_t seed) : world(std::make_unique<World>()), rng(seed) {
    world->N = n;
    world->M = m;
    world->CellW = 7;
    world->CellH = 5;
    GenerateWorld(*world, rng);
  }
  std::unique_ptr<World> world;
  Rng rng;
  MemoryLog log;
};

class SharedTicks : public ::testing::TestWithParam<SharedRun> {};

TEST_P(SharedTicks, SameLogAndWorldAfterEveryTick) {
  const SharedRun& p = GetParam();
  // Else the team would not be used and the comparison would say nothing.
  ASSERT_GE(int64_t{p.n} * p.m, kSharedFromCities);
  OneRun alone(p.n, p.m, p.seed), shared(p.n, p.m, p.seed);
  TickTeam team(p.threads);
  ASSERT_EQ(team.workers.Count(), std::min({p.threads, Workers::Cores(), Workers::kMostForTick}));
  std::size_t logged = 0;  // log bytes already compared
  for (int t = 1; t <= p.ticks; ++t) {
    const TickResult a = RunTick(*alone.world, alone.rng, alone.log, nullptr);
    const TickResult b = RunTick(*shared.world, shared.rng, shared.log, nullptr, &team);
    ASSERT_EQ(b.GameOver, a.GameOver) << "tick " << t;
    ASSERT_EQ(b.LeaderSize, a.LeaderSize) << "tick " << t;
    ASSERT_EQ(shared.rng.State(), alone.rng.State()) << "tick " << t;
    ASSERT_TRUE(FormatDump(*shared.world, shared.rng.State()) == FormatDump(*alone.world, alone.rng.State()))
        << "tick " << t;
    const std::string& want = alone.log.Text();
    const std::string& got = shared.log.Text();
    ASSERT_EQ(got.size(), want.size()) << "tick " << t;
    ASSERT_TRUE(got.compare(logged, std::string::npos, want, logged, std::string::npos) == 0) << "tick " << t;
    logged = want.size();
    if (a.GameOver) break;
  }
  EXPECT_GT(logged, 0u);
}

TEST(SharedTicks, LateThreadsLeaveTheirStepsToTheCaller) {
  // Two of the three other threads sleep before their steps every tick, so
  // that the walk marks their blocks and the gate earns and acts on them.
  OneRun alone(60, 60, 5), shared(60, 60, 5);
  TickTeam team(4);
  if (team.workers.Count() < 3) GTEST_SKIP() << "too few cores for late threads beside a working one";
  team.economy.beforeSteps = [](int thread) {
    if (thread != 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  };
  for (int t = 1; t <= 12; ++t) {
    RunTick(*alone.world, alone.rng, alone.log, nullptr);
    RunTick(*shared.world, shared.rng, shared.log, nullptr, &team);
    ASSERT_EQ(shared.rng.State(), alone.rng.State()) << "tick " << t;
    ASSERT_TRUE(FormatDump(*shared.world, shared.rng.State()) == FormatDump(*alone.world, alone.rng.State()))
        << "tick " << t;
    ASSERT_TRUE(shared.log.Text() == alone.log.Text()) << "tick " << t;
  }
}

TEST(SharedTicks, ATickThatFailedLeavesTheTeamAsNewForTheNextWorld) {
  // Some ticks in, states pay tribute within blocks and across them.
  OneRun warm(60, 60, 5);
  for (int t = 0; t < 25; ++t) RunTick(*warm.world, warm.rng, warm.log, nullptr);
  TickTeam team(4);
  if (team.workers.Count() < 3) GTEST_SKIP() << "too few cores for a failing thread beside a working one";
  // One thread fails before its steps: the caller takes them over, but the
  // blocks it would have finished keep their sums.
  team.economy.beforeSteps = [](int thread) {
    if (thread == 0) throw std::runtime_error("a thread of the team fails");
  };
  {
    auto failing = std::make_unique<World>(*warm.world);
    Rng rng = warm.rng;
    MemoryLog log;
    EXPECT_THROW(RunTick(*failing, rng, log, nullptr, &team), std::runtime_error);
  }
  team.economy.beforeSteps = nullptr;
  auto alone = std::make_unique<World>(*warm.world), shared = std::make_unique<World>(*warm.world);
  Rng aloneRng = warm.rng, sharedRng = warm.rng;
  MemoryLog aloneLog, sharedLog;
  for (int t = 1; t <= 5; ++t) {
    RunTick(*alone, aloneRng, aloneLog, nullptr);
    RunTick(*shared, sharedRng, sharedLog, nullptr, &team);
    ASSERT_TRUE(FormatDump(*shared, sharedRng.State()) == FormatDump(*alone, aloneRng.State())) << "tick " << t;
    ASSERT_TRUE(sharedLog.Text() == aloneLog.Text()) << "tick " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedTicks,
                         ::testing::Values(SharedRun{"Map60x60Seed1", 60, 60, 1, 30, 4},
                                           SharedRun{"Map60x60Seed2024", 60, 60, 2024, 30, 4},
                                           SharedRun{"Map60x60Seed7ThreeThreads", 60, 60, 7, 30, 3},
                                           SharedRun{"Map200x200Seed3", 200, 200, 3, 30, 4},
                                           SharedRun{"Map200x200Seed41", 200, 200, 41, 30, 4},
                                           SharedRun{"Map50x50Seed9EightThreads", 50, 50, 9, 30, 8},
                                           // One block of rows: the other threads have none.
                                           SharedRun{"Map13x200Seed5OneBlock", 13, 200, 5, 30, 6}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal::testing
