#pragma once
// Runs many runs at once inside one process, one run per thread, never more
// threads than asked: once fewer runs are left than jobs, the runs still
// going on maps that share their ticks take the freed threads as teams. The
// calling thread only collects what the runs give.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sweep/CoreShare.h"
#include "sweep/Plan.h"
#include "sweep/RunOne.h"
#include "sweep/Shard.h"

namespace virmal::sweep {

struct FinishedRun {
  uint64_t id = 0;
  std::string row;     // its line of runs.csv
  std::string series;  // its lines of series.csv, with --series
};

struct JobsSetup {
  const Plan* plan = nullptr;
  // The runs to run: the shard's, in run_id order, but those already
  // finished (sorted). Worked out as they are taken, as a plan may hold
  // more runs than memory would list.
  Shard shard;
  std::vector<uint64_t> done;
  uint64_t Count() const { return shard.RunCount(*plan) - done.size(); }
  int jobs = 1;
  // What the jobs' and the teams' threads may hold in all; none: `jobs`
  // cores, at most the machine's. A test hands its own in, to see what was
  // lent or to share more cores than the machine has.
  CoreShare* share = nullptr;
  // The files a run keeps, or none.
  std::function<RunFiles(const PlannedRun&)> files;
  // On the calling thread, as each run ends (in the order they end); false
  // stops the sweep, with `error` set.
  std::function<bool(FinishedRun&, std::string& error)> finished;
  // On the calling thread about twice a second, and once at the end.
  std::function<void()> progress;
};

// Every run done: kDone. Stopped by StopFlag(): kStopped, the finished runs
// handed over. A run or `finished` that failed: kFailed and `error`.
RunEnd RunJobs(const JobsSetup& setup, std::string& error);

}  // namespace virmal::sweep
