#include "sweep/SweepDir.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "sweep/ResultFile.h"

namespace virmal::sweep {

namespace fs = std::filesystem;

std::string InDir(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool ReadSweepPlan(const std::string& dir, Plan& plan, std::string& error) {
  const std::string path = InDir(dir, kPlanFile);
  std::string text;
  if (!base::ReadFileUpTo(path, kPlanFileLimit, text, error)) {
    error = FileExists(path) ? "cannot read " + error : dir + " holds no sweep (there is no " + path + ")";
    return false;
  }
  return ParsePlanToml(text, path, plan, error);
}

bool CheckSweepDir(const std::string& dir, const std::string& planToml, std::string& error) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      error = "--out " + dir + " is not a directory";
      return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
      error = "cannot write into --out " + dir + ": " + std::strerror(errno);
      return false;
    }
    const std::string planPath = InDir(dir, kPlanFile);
    if (!FileExists(planPath)) {
      // Results without their plan are of a plan nobody can name any more.
      const std::string found = ResultFileIn(dir);
      if (found.empty()) return true;
      // A sweep makes its results only once its plan is claimed: a shard that
      // started together with this one may have claimed it since we looked.
      if (!FileExists(planPath)) {
        error = dir + " holds " + found + " but no " + kPlanFile + ": its plan is unknown; give another --out";
        return false;
      }
    }
    Plan theirs;
    if (!ReadSweepPlan(dir, theirs, error)) return false;
    if (PlanToml(theirs) != planToml) {
      error = dir + " holds a sweep of another plan (maps " + MapsText(theirs) + ", seeds " + SeedsText(theirs) +
              ", ticks " + std::to_string(theirs.tickCap) + (theirs.series ? ", series" : "") +
              "); give another --out";
      return false;
    }
    return true;
  }
  // To be made: the nearest folder that exists must take it.
  fs::path parent = fs::absolute(fs::path(dir)).parent_path();
  while (!parent.empty() && ::stat(parent.c_str(), &st) != 0) {
    if (parent == parent.parent_path()) break;
    parent = parent.parent_path();
  }
  if (!S_ISDIR(st.st_mode) || ::access(parent.c_str(), W_OK | X_OK) != 0) {
    error = "cannot make --out " + dir + ": " + parent.string() + " is not a directory we may write";
    return false;
  }
  return true;
}

bool PrepareSweepDir(const std::string& dir, const std::string& planToml, std::string& error) {
  // The folders that are missing, outermost first, so that a failure can
  // take back the ones made.
  std::vector<fs::path> missing;
  for (fs::path p = fs::absolute(fs::path(dir)).lexically_normal(); !p.empty() && !FileExists(p.string());
       p = p.parent_path()) {
    missing.insert(missing.begin(), p);
    if (p == p.parent_path()) break;
  }
  std::vector<fs::path> made;
  auto takeBack = [&] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  };
  for (const fs::path& p : missing) {
    if (::mkdir(p.c_str(), 0755) != 0) {
      // Shards that start together make the folder together.
      struct stat st {};
      if (errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      error = "cannot make --out " + dir + ": " + p.string() + ": " + std::strerror(errno);
      takeBack();
      return false;
    }
    made.push_back(p);
  }
  // The plan is claimed whole and only where there is none: of two sweeps
  // that start together, the second finds the first's plan and goes on only
  // when it is its own.
  const std::string planPath = InDir(dir, kPlanFile);
  if (FileExists(planPath)) return CheckSweepDir(dir, planToml, error);
  base::FileReplacement file;
  bool taken = false;
  if (file.Open(planPath, error, base::FileReplacement::Mode::kNew) && file.Write(planToml, error) &&
      file.CommitNew(planPath, taken, error))
    return true;
  if (taken) return CheckSweepDir(dir, planToml, error);
  error = "cannot write into --out " + dir + ": " + error;
  takeBack();
  return false;
}

std::string ResultFileIn(const std::string& dir) {
  std::string found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* entry = ::readdir(d)) {
    const std::string_view name = entry->d_name;
    // "runs.csv", or a shard's "runs-K-of-N.csv".
    auto is = [&](std::string_view stem, std::string_view ext) {
      return name.size() >= stem.size() + ext.size() && name.substr(0, stem.size()) == stem &&
             name.substr(name.size() - ext.size()) == ext &&
             (name.size() == stem.size() + ext.size() || name.substr(stem.size(), 1) == "-");
    };
    if (is("runs", ".csv") || is("series", ".csv") || is("results", ".check") || is("finished", ".journal")) {
      found = InDir(dir, std::string(name));
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace virmal::sweep
