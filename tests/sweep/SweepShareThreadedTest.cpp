// The last runs of a sweep share the cores the others leave as tick teams:
// the same table and series, byte for byte, as one job, and never more
// threads than the cores the sweep was given.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sweep/CoreShare.h"
#include "sweep/RunJobs.h"
#include "tick/parallel/Workers.h"

namespace virmal::sweep {
namespace {

struct Table {
  std::map<uint64_t, std::string> rows;
  std::map<uint64_t, std::string> series;
};

RunEnd Sweep(const Plan& plan, int jobs, CoreShare* share, Table& table, std::string& error) {
  JobsSetup setup;
  setup.plan = &plan;
  setup.shard = Shard{};
  setup.jobs = jobs;
  setup.share = share;
  setup.finished = [&](FinishedRun& run, std::string&) {
    table.rows[run.id] = run.row;
    table.series[run.id] = run.series;
    return true;
  };
  return RunJobs(setup, error);
}

TEST(SweepShare, TeamsOfTheLastRunsGiveTheSameBytes) {
  // More jobs than runs; 100 x 120 is the smallest map that asks for cores,
  // 109 x 110 ten cities short of it, 7 x 13 a short run that leaves its core early.
  Plan plan;
  plan.maps = {{100, 120}, {109, 110}, {7, 13}};
  plan.seeds = {{1, 2}};
  plan.tickCap = 150;
  plan.series = true;
  Table one;
  std::string error;
  ASSERT_EQ(Sweep(plan, 1, nullptr, one, error), RunEnd::kDone) << error;
  ASSERT_EQ(one.rows.size(), 6u);
  // Cores whatever the machine has: the teams' own threads stay within its
  // cores (Workers), the sweep's count within these. With 15, the 100 x 120
  // runs have teams from their first tick; with 8, once the small runs are
  // over; with 4, at most at the end.
  for (int cores : {15, 8, 4}) {
    CoreShare share(cores);
    Table shared;
    ASSERT_EQ(Sweep(plan, cores, &share, shared, error), RunEnd::kDone) << error;
    EXPECT_EQ(shared.rows, one.rows) << cores << " cores";
    EXPECT_EQ(shared.series, one.series) << cores << " cores";
    EXPECT_LE(share.MostHeld(), cores);
    EXPECT_EQ(share.Held(), 0) << "every thread given back";
    if (cores >= 8) {
      EXPECT_GE(share.LargestTeam(), Workers::kFewestForTick);
    }
  }
}

}  // namespace
}  // namespace virmal::sweep
