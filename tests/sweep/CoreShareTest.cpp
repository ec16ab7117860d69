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

constexpr int64_t kWork = 300 * 40000;  // 300 ticks of 200 x 200

TEST(CoreShare, TheLastRunsTakeEvenPartsOfTheFreedCores) {
  // 20 runs of a large map on 15 cores: the first 15 finish together, and
  // the 5 started in their place find 10 cores free.
  CoreShare share(15);
  share.JobsStarted(15);
  std::vector<int> first;
  for (int k = 0; k < 15; ++k) first.push_back(share.RunStarted(kWork));
  EXPECT_EQ(share.TeamFor(first[0], 1, kWork), 1) << "every job still holds its core";
  for (int k = 0; k < 10; ++k) {
    share.RunEnded(first[static_cast<std::size_t>(k)], 1);
    share.JobLeft();
  }
  for (int k = 10; k < 15; ++k) share.RunEnded(first[static_cast<std::size_t>(k)], 1);
  std::vector<int> runs;
  for (int k = 0; k < 5; ++k) runs.push_back(share.RunStarted(kWork));
  std::vector<int> teams(5, 1);
  for (int k = 0; k < 5; ++k) teams[k] = share.TeamFor(runs[k], teams[k], kWork);
  EXPECT_EQ(teams, std::vector<int>(5, 3));
  EXPECT_EQ(share.Held(), 15);
  // Asked again, nothing changes.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(share.TeamFor(runs[k], teams[k], kWork / 2), teams[k]);
  // Two end: the other three grow into what they leave, at most
  // Workers::kMostForTick each.
  for (int k = 0; k < 2; ++k) {
    share.RunEnded(runs.back(), teams.back());
    runs.pop_back();
    teams.pop_back();
    share.JobLeft();
  }
  for (int k = 0; k < 3; ++k) teams[k] = share.TeamFor(runs[k], teams[k], kWork / 2);
  EXPECT_EQ(teams, std::vector<int>(3, 5));
  EXPECT_EQ(share.Held(), 15);
  share.RunEnded(runs[1], teams[1]);
  share.RunEnded(runs[2], teams[2]);
  share.JobLeft();
  share.JobLeft();
  EXPECT_EQ(share.TeamFor(runs[0], teams[0], kWork / 3), Workers::kMostForTick);
  EXPECT_LE(share.MostHeld(), 15);
}

TEST(CoreShare, TheRunFurthestFromItsEndGetsTheMost) {
  // 15 cores, 5 jobs left: one run just started, four near their end.
  CoreShare share(15);
  share.JobsStarted(15);
  std::vector<int> runs;
  for (int k = 0; k < 5; ++k) runs.push_back(share.RunStarted(kWork));
  for (int k = 0; k < 10; ++k) share.JobLeft();
  // The four near the end tell the little they have left, then the new run asks.
  for (int k = 1; k < 5; ++k) EXPECT_EQ(share.TeamFor(runs[k], 1, kWork / 100), 1);
  EXPECT_EQ(share.TeamFor(runs[0], 1, kWork), Workers::kMostForTick);
  EXPECT_EQ(share.Held(), 5 + 5) << "5 jobs, 5 threads lent";
}

TEST(CoreShare, NoTeamOfFewerThreadsThanPays) {
  struct Case {
    int cores;
    int jobsLeft;  // of as many jobs as cores
    int runs;      // sharing runs going, alike
    int team;      // each one's team
  };
  const Case cases[] = {
      {4, 2, 2, 1},    // 2 free cores for 2 runs: 2 threads each would be slower than 1
      {4, 1, 1, 4},    // one run, 3 free beside its own
      {2, 1, 1, 1},    // 2 cores: never a team
      {1, 1, 1, 1},    // one core
      {8, 2, 2, 4},    // 6 free for 2
      {8, 5, 3, 1},    // 3 free for 3 runs
      {15, 14, 1, 1},  // 1 free
      {15, 12, 1, 4},  // 3 free beside it
  };
  for (const Case& c : cases) {
    CoreShare share(c.cores);
    share.JobsStarted(c.cores);
    std::vector<int> runs;
    for (int k = 0; k < c.runs; ++k) runs.push_back(share.RunStarted(kWork));
    for (int k = 0; k < c.cores - c.jobsLeft; ++k) share.JobLeft();
    for (int run : runs) {
      EXPECT_EQ(share.TeamFor(run, 1, kWork), c.team) << c.cores << " cores, " << c.jobsLeft << " jobs, run " << run;
    }
    EXPECT_LE(share.Held(), c.cores);
  }
}

// Jobs leave, runs start, work and end, teams ask, in a random order: the
// sweep never holds more threads than its cores, and every team is 1 or one
// that pays, at most the most a tick takes.
TEST(CoreShare, NeverMoreThreadsThanCoresWhateverTheOrder) {
  Rng rng(2026);
  for (int round = 0; round < 300; ++round) {
    const int cores = 1 + static_cast<int>(rng.Random(16));
    const int jobs = 1 + static_cast<int>(rng.Random(static_cast<uint32_t>(cores)));
    CoreShare share(cores);
    share.JobsStarted(jobs);
    struct Going {
      int run;
      int team;
      int64_t work;
    };
    std::vector<Going> going;
    int jobsLeft = jobs;
    int runsLeft = static_cast<int>(rng.Random(40));
    while (jobsLeft > 0 || !going.empty()) {
      const uint32_t what = rng.Random(4);
      const int busy = static_cast<int>(going.size());
      if (what == 0 && runsLeft > 0 && busy < jobsLeft) {
        const int64_t work = 1 + rng.Random(kWork);
        going.push_back({share.RunStarted(work), 1, work});
        --runsLeft;
      } else if (what == 1 && !going.empty()) {
        const std::size_t k = rng.Random(static_cast<uint32_t>(going.size()));
        share.RunEnded(going[k].run, going[k].team);
        going.erase(going.begin() + static_cast<std::ptrdiff_t>(k));
      } else if (what == 2 && runsLeft == 0 && jobsLeft > busy) {
        share.JobLeft();  // a job that found no run left
        --jobsLeft;
      } else if (!going.empty()) {
        Going& g = going[rng.Random(static_cast<uint32_t>(going.size()))];
        g.work -= std::min<int64_t>(g.work - 1, rng.Random(kWork / 10));
        const int now = share.TeamFor(g.run, g.team, g.work);
        EXPECT_GE(now, g.team);
        EXPECT_TRUE(now == 1 || (now >= Workers::kFewestForTick && now <= Workers::kMostForTick)) << now;
        g.team = now;
      } else if (runsLeft == 0 && jobsLeft > 0) {
        share.JobLeft();
        --jobsLeft;
      }
      int held = jobsLeft;
      for (const Going& g : going) held += g.team - 1;
      ASSERT_EQ(share.Held(), held);
      ASSERT_LE(held, cores) << "round " << round;
    }
    EXPECT_LE(share.MostHeld(), cores);
  }
}

}  // namespace
}  // namespace virmal::sweep
