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
// Makes the directory and writes the plan into it when it is not there yet;
// on failure takes back the folders it made, so that nothing is left.
bool PrepareSweepDir(const std::string& dir, const std::string& planToml, std::string& error);
// Reads the plan a sweep wrote into `dir`.
bool ReadSweepPlan(const std::string& dir, Plan& plan, std::string& error);

std::string InDir(const std::string& dir, const std::string& name);
bool FileExists(const std::string& path);

}  // namespace virmal::sweep
