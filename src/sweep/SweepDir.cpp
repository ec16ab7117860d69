#include "sweep/SweepDir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sweep/AtomicFile.h"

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
  if (!ReadWholeFile(path, text, error)) {
    if (!FileExists(path)) error = dir + " holds no sweep (there is no " + path + ")";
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
    if (!FileExists(planPath)) return true;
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
  const std::string planPath = InDir(dir, kPlanFile);
  if (FileExists(planPath)) return true;
  if (!WriteFileAtomically(planPath, planToml, error)) {
    error = "cannot write into --out " + dir + ": " + error;
    takeBack();
    return false;
  }
  return true;
}

}  // namespace virmal::sweep
