// How a sweep lends the cores its finished jobs leave: every team a part of
// the free cores, never more threads than cores, no team of too few threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sweep/CoreShare.h"
#include "tick/parallel/Workers.h"
#include "world/Random.h"

namespace virmal::sweep {
namespace {

TEST(CoreShare, TheLastRunsTakeEvenPartsOfTheFreedCores) {
  // 20 runs of a large map on 15 cores: the first 15 finish together, and
  // the 5 started in their place find 10 cores free.
  CoreShare share(15);
  share.JobsStarted(15);
  for (int k = 0; k < 15; ++k) share.RunStarted();
  EXPECT_EQ(share.TeamFor(1), 1) << "every job still holds its core";
  for (int k = 0; k < 10; ++k) {
    share.RunEnded(1);
    share.JobLeft();
  }
  std::vector<int> teams(5, 1);
  for (int& team : teams) team = share.TeamFor(team);
  EXPECT_EQ(teams, std::vector<int>(5, 3));
  EXPECT_EQ(share.Held(), 15);
  // Asked again, nothing changes.
  for (int& team : teams) EXPECT_EQ(share.TeamFor(team), team);
  // Two end: the other three grow into what they leave, at most
  // Workers::kMostForTick each.
  for (int k = 0; k < 2; ++k) {
    share.RunEnded(teams.back());
    teams.pop_back();
    share.JobLeft();
  }
  for (int& team : teams) team = share.TeamFor(team);
  EXPECT_EQ(teams, std::vector<int>(3, 5));
  EXPECT_EQ(share.Held(), 15);
  share.RunEnded(teams[1]);
  share.RunEnded(teams[2]);
  share.JobLeft();
  share.JobLeft();
  EXPECT_EQ(share.TeamFor(teams[0]), Workers::kMostForTick);
  EXPECT_LE(share.MostHeld(), 15);
}

TEST(CoreShare, NoTeamOfFewerThreadsThanPays) {
  struct Case {
    int cores;
    int jobsLeft;  // of as many jobs as cores
    int runs;      // sharing runs going
    int team;      // each one's team
  };
  const Case cases[] = {
      {4, 2, 2, 1},   // 2 free cores for 2 runs: 2 threads each would be slower than 1
      {4, 1, 1, 4},   // one run, 3 free beside its own
      {2, 1, 1, 1},   // 2 cores: never a team
      {1, 1, 1, 1},   // one core
      {8, 2, 2, 4},   // 6 free for 2
      {8, 5, 3, 1},   // 3 free for 3 runs
      {15, 14, 1, 1},  // 1 free
      {15, 12, 1, 4},  // 3 free beside it
  };
  for (const Case& c : cases) {
    CoreShare share(c.cores);
    share.JobsStarted(c.cores);
    for (int k = 0; k < c.runs; ++k) share.RunStarted();
    for (int k = 0; k < c.cores - c.jobsLeft; ++k) share.JobLeft();
    for (int k = 0; k < c.runs; ++k) {
      EXPECT_EQ(share.TeamFor(1), c.team) << c.cores << " cores, " << c.jobsLeft << " jobs, run " << k;
    }
    EXPECT_LE(share.Held(), c.cores);
  }
}

// Jobs leave, runs start and end, teams ask, in a random order: the sweep
// never holds more threads than its cores, and every team is 1 or one that
// pays, at most the most a tick takes.
TEST(CoreShare, NeverMoreThreadsThanCoresWhateverTheOrder) {
  Rng rng(2026);
  for (int round = 0; round < 300; ++round) {
    const int cores = 1 + static_cast<int>(rng.Random(16));
    const int jobs = 1 + static_cast<int>(rng.Random(static_cast<uint32_t>(cores)));
    CoreShare share(cores);
    share.JobsStarted(jobs);
    std::vector<int> teams;  // the runs going, by their teams
    int jobsLeft = jobs;
    int runsLeft = static_cast<int>(rng.Random(40));
    while (jobsLeft > 0 || !teams.empty()) {
      const uint32_t what = rng.Random(4);
      const int busy = static_cast<int>(teams.size());
      if (what == 0 && runsLeft > 0 && busy < jobsLeft) {
        share.RunStarted();
        teams.push_back(1);
        --runsLeft;
      } else if (what == 1 && !teams.empty()) {
        const std::size_t k = rng.Random(static_cast<uint32_t>(teams.size()));
        share.RunEnded(teams[k]);
        teams.erase(teams.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (what == 2 && runsLeft == 0 && jobsLeft > busy) {
        share.JobLeft();  // a job that found no run left
        --jobsLeft;
      } else if (!teams.empty()) {
        int& team = teams[rng.Random(static_cast<uint32_t>(teams.size()))];
        const int now = share.TeamFor(team);
        EXPECT_GE(now, team);
        EXPECT_TRUE(now == 1 || (now >= Workers::kFewestForTick && now <= Workers::kMostForTick)) << now;
        team = now;
      } else if (runsLeft == 0 && jobsLeft > 0) {
        share.JobLeft();
        --jobsLeft;
      }
      int held = jobsLeft;
      for (int team : teams) held += team - 1;
      ASSERT_EQ(share.Held(), held);
      ASSERT_LE(held, cores) << "round " << round;
    }
    EXPECT_LE(share.MostHeld(), cores);
  }
}

}  // namespace
}  // namespace virmal::sweep
