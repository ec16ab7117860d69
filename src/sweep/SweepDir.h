#pragma once
// The directory of a sweep: its plan, results, shards and kept files.
#include <string>

#include "sweep/Plan.h"
#include "sweep/Shard.h"

namespace virmal::sweep {

inline constexpr const char* kPlanFile = "plan.toml";

// Whether `dir` can take a sweep of the plan whose TOML is `planToml`,
// without changing anything: a directory, or one that can be made, that we
// may write, and that holds no other plan. False names the problem.
bool CheckSweepDir(const std::string& dir, const std::string& planToml, std::string& error);
// Makes the directory and claims it for the plan: writes the plan whole
// under its name only when no file has that name, and else checks that the
// plan there is this one. On failure takes back the folders it made.
bool PrepareSweepDir(const std::string& dir, const std::string& planToml, std::string& error);
// Reads the plan a sweep wrote into `dir`.
bool ReadSweepPlan(const std::string& dir, Plan& plan, std::string& error);
// A result file, check file or journal of a sweep in `dir`, "" when none.
std::string ResultFileIn(const std::string& dir);
// Removes what a killed process of this shard left half written: temporary
// files of its tables and of its runs' kept logs and dumps, and, for a whole
// sweep, of the plan and the chart.
void RemoveLeftTemps(const std::string& dir, const Plan& plan, const Shard& shard);

std::string InDir(const std::string& dir, const std::string& name);
bool FileExists(const std::string& path);

}  // namespace virmal::sweep
