#pragma once
// The result files of a sweep, whole or never: runs.csv and series.csv (or
// a shard's), in run_id order, and the chart drawn from them.
#include <string>

#include "sweep/Journal.h"
#include "sweep/ResultFile.h"
#include "sweep/Sweep.h"

namespace virmal::sweep {

// Writes the shard's rows from the journal; the series file (when the plan
// has one) first, so that the runs file is there only when both are.
bool WriteResults(const Journal& journal, const Plan& plan, const Shard& shard, const std::string& runsPath,
                  const std::string& seriesPath, const std::string& checkPath, std::string& error);
// Closes the written tables, writes their check file and gives them their
// names, the runs file last. `series` is null for a plan without one.
bool CommitResults(ResultFile& runs, const std::string& runsPath, ResultFile* series, const std::string& seriesPath,
                   const Plan& plan, const std::string& checkPath, std::string& error);

// summary.png from the result files, replaced whole.
bool DrawSummary(const SweepHooks& hooks, const std::string& runsPath, const std::string& seriesPath,
                 const std::string& chartPath, std::string& error);

}  // namespace virmal::sweep
