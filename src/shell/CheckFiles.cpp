/*
 * Lists the files a run's options name and refuses the run when two of them collide or an output
 * could not be written. FilesOf gives each entry a use, and that use later decides which checks
 * apply. CheckFiles compares the entries pair by pair, then puts the outputs to WhyNotWritable.
 * The helpers that explain a refusal return an empty string for no objection.
 */
#include "shell/CheckFiles.h"

#include <cerrno>
#include <cstring>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "shell/FileIdentity.h"
#include "shell/Moments.h"

namespace virmal {
namespace {

// Why `dir`, which its permissions let this user write, would still make no
// new file, or "". Root passes access() everywhere, yet the kernel's own
// file systems (/proc, /sys) make no file for anyone: known by their type.
std::string WhyNoNewFileIn(const std::string& dir) {
  struct statfs system {};
  if (::statfs(dir.c_str(), &system) == 0 && (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC))
    return "a kernel file system, where no file can be made";
  return "";
}

std::string WhyDirectoryRefuses(const std::string& dir) {
  struct stat info {};
  std::string reason;
  if (::stat(dir.c_str(), &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISDIR(info.st_mode)) {
    // stat succeeded here, so errno holds no reason and the code is given by hand.
    reason = std::strerror(ENOTDIR);
  } else if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    reason = std::strerror(errno);  // EACCES, or EROFS even for root
  } else {
    reason = WhyNoNewFileIn(dir);
  }
  return reason.empty() ? "" : "its directory " + dir + ": " + reason;
}

// Tests both orders, since either file of the pair may come first in the list.
bool MayShare(const RunFile& a, const RunFile& b) {
  return (a.use == FileUse::kInput && b.use == FileUse::kReplaced) ||
         (a.use == FileUse::kReplaced && b.use == FileUse::kInput);
}

}  // namespace

std::vector<RunFile> FilesOf(const Options& o) {
  std::vector<RunFile> files;
  if (o.load) files.push_back({"--load", "dump", *o.load, FileUse::kInput});
  const bool logFile = o.log != kLogToStdout && o.log != kNoLog;
  if (!o.headless) {
    // The trailing false clears checkedAhead: this log still takes part in the collision test, but
    // its writability is not checked.
    if (logFile) files.push_back({"the window's log", "log", o.log, FileUse::kOutput, false});
    return files;
  }
  if (logFile) files.push_back({"--log", "log", o.log, FileUse::kOutput});
  if (o.dump) files.push_back({"--dump", "dump", *o.dump, FileUse::kReplaced});
  for (const std::string& path : DumpMomentPaths(o)) files.push_back({"--dump-at", "dump", path, FileUse::kReplaced});
  if (o.png) files.push_back({"--png", "picture", *o.png, FileUse::kRenamedOver});
  for (const std::string& path : PngMomentPaths(o)) files.push_back({"--png-at", "picture", path, FileUse::kRenamedOver});
  if (o.record.file) files.push_back({"--record", "video", *o.record.file, FileUse::kRenamedOver});
  return files;
}

std::string WhyNotWritable(const RunFile& file) {
  // "out/" is refused even when nothing of that name exists. The empty test must come first, as
  // back() needs a character.
  if (file.path.empty() || file.path.back() == '/') return std::strerror(EISDIR);
  const std::string target = FollowLinks(file.path);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    // A missing file is fine if its directory would take it; any other failure, such as EACCES on
    // the way, is final.
    if (errno != ENOENT) return std::strerror(errno);
    return WhyDirectoryRefuses(DirectoryOf(target));
  }
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  // The new file is made beside the old one: its directory must take it.
  if ((file.use == FileUse::kReplaced || file.use == FileUse::kRenamedOver) && S_ISREG(info.st_mode)) {
    const std::string why = WhyDirectoryRefuses(DirectoryOf(target));
    // A rename needs only the directory's permission, so a read-only old dump passes here; a
    // kRenamedOver file must also pass the access test below.
    if (!why.empty() || file.use == FileUse::kReplaced) return why;
  }
  if (::access(target.c_str(), W_OK) != 0) return std::strerror(errno);
  return "";
}

bool CheckFiles(const std::vector<RunFile>& files, std::string& error) {
  std::vector<FileIdentity> ids;
  // ids[i] describes files[i]; the loops below rely on the shared index.
  for (const RunFile& f : files) ids.push_back(IdentityOf(f.path));
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const RunFile& a = files[i];
      const RunFile& b = files[j];
      // A missing input is the loader's to report; a device is no file to lose.
      if ((a.use == FileUse::kInput && !ids[i].exists) || (b.use == FileUse::kInput && !ids[j].exists)) continue;
      // Two outputs may both go to /dev/null. Testing one side for a device is enough, since both
      // are the same file by then.
      if (!SameFile(ids[i], ids[j]) || ids[i].characterDevice || MayShare(a, b)) continue;
      error = a.flag + " " + a.path + " and " + b.flag + " " + b.path +
              " must name different files; only --dump may be the --load file, to continue a saved world in place";
      return false;
    }
  }
  for (const RunFile& f : files) {
    if (f.use == FileUse::kInput || !f.checkedAhead) continue;
    const std::string why = WhyNotWritable(f);
    if (!why.empty()) {
      error = "cannot write the " + f.noun + " " + f.path + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace virmal
