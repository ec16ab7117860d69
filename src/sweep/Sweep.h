#pragma once
// `virmal sweep`: many runs of a plan, their outcomes as tables (runs.csv,
// series.csv) and a chart (summary.png), on one machine or in shards merged
// afterwards. Resumable: an interrupted sweep, rerun, keeps its finished runs.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "sweep/Plan.h"
#include "sweep/Shard.h"

namespace virmal::sweep {

// Draws the chart from runs.csv and, when it is not "", series.csv, into
// `png`; false names the problem. The chart needs Qt, which the program
// keeps in a module of its own, so the front end hands the drawing in.
using DrawChart = std::function<bool(const std::string& runsCsv, const std::string& seriesCsv,
                                     const std::string& png, std::string& error)>;

struct SweepHooks {
  DrawChart drawChart;  // none: no chart
  // After each finished run is kept, with the number kept so far in this
  // process (tests stop a sweep at a chosen point with it).
  std::function<void(uint64_t finished)> runKept;
};

// argv[0] is "sweep". Exit status: 0 done, 1 a file could not be written,
// 2 a bad plan or argument (one line on `err`, nothing touched),
// 128 + the signal when stopped by SIGINT, SIGTERM or SIGHUP.
int RunSweep(int argc, char** argv, const SweepHooks& hooks, std::ostream& out, std::ostream& err);

// One line for the program's usage.
const char* SweepUsageLine();

struct SweepSettings {
  Plan plan;
  std::string dir;
  Shard shard;
  int jobs = 1;
  bool keepLogs = false;
  bool keepDumps = false;
  bool quiet = false;
  bool chart = true;
};
int RunPlan(const SweepSettings& settings, const SweepHooks& hooks, std::ostream& out, std::ostream& err);

struct MergeSettings {
  std::string dir;
  std::optional<uint64_t> shards;  // else found from the shards' files
  bool quiet = false;
  bool chart = true;
};
int MergeShards(const MergeSettings& settings, const SweepHooks& hooks, std::ostream& out, std::ostream& err);

}  // namespace virmal::sweep
