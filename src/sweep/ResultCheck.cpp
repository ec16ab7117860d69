/*
 * Formats and parses the record that ties result files to a plan, and compares files with it.
 * FormatResultCheck writes the text that ParseResultCheck takes back. ReadResultCheck loads it and
 * accepts it only if its plan line equals PlanIdentity of the plan at hand; VerifyResults builds
 * on that and streams the files against their recorded length and CRC. MatchesSum makes the same
 * comparison for bytes already in memory.
 */
#include "sweep/ResultCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/ParseWhole.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "sweep/Crc32.h"
#include "sweep/SweepDir.h"

namespace virmal::sweep {
namespace {

constexpr std::string_view kFirstLine = "virmal sweep results\n";
// A check file names two files in a few lines.
constexpr std::size_t kCheckLimit = 64 << 10;

}  // namespace

std::string ChangedFile(const std::string& path, const std::string& checkPath) {
  return path + " has changed since it was written (its length or CRC is not the one " + checkPath +
         " gives); move it away and run again";
}

// The pointer leads into files, so it holds only as long as that list is not changed; null means
// the name is not listed.
const FileSum* ResultCheck::Find(std::string_view name) const {
  for (const FileSum& f : files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Plans are compared through this text, so a change to its wording would make existing check files
// count as those of another plan.
std::string PlanIdentity(const Plan& plan) {
  return "maps=" + MapsText(plan) + " seeds=" + SeedsText(plan) + " ticks=" + std::to_string(plan.tickCap) +
         " series=" + (plan.series ? "true" : "false");
}

std::string CheckFileName(const Shard& shard) { return shard.FileName("results", ".check"); }

std::string FormatResultCheck(const ResultCheck& check) {
  std::string text(kFirstLine);
  text += "plan " + check.plan + "\n";
  for (const FileSum& f : check.files)
    text += "file " + f.name + " " + std::to_string(f.bytes) + " " + std::to_string(f.crc) + "\n";
  return text;
}

bool ParseResultCheck(std::string_view text, ResultCheck& check) {
  if (text.substr(0, kFirstLine.size()) != kFirstLine) return false;
  text.remove_prefix(kFirstLine.size());
  ResultCheck parsed;
  bool planSeen = false;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    // Each line must end in a newline, so a text cut inside its last line is refused.
    if (eol == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol + 1);
    // A second plan line fails this test, falls through to the one for "file " and is refused
    // there.
    if (line.substr(0, 5) == "plan " && !planSeen) {
      parsed.plan = std::string(line.substr(5));
      planSeen = true;
      continue;
    }
    if (line.substr(0, 5) != "file ") return false;
    const std::string_view rest = line.substr(5);
    // The first and last space enclose the length: in "runs.csv 120 77" they are at 8 and 12,
    // giving 120 between them and 77 after. If both are the same space, a number is missing. The
    // name ends at the first space, so it cannot hold one itself.
    const std::size_t a = rest.find(' '), b = rest.rfind(' ');
    FileSum f;
    if (a == std::string_view::npos || a == b || !base::ParseWhole(rest.substr(a + 1, b - a - 1), f.bytes) ||
        !base::ParseWhole(rest.substr(b + 1), f.crc))
      return false;
    f.name = std::string(rest.substr(0, a));
    parsed.files.push_back(f);
  }
  if (!planSeen) return false;
  check = std::move(parsed);
  return true;
}

bool ReadResultCheck(const std::string& dir, const Plan& plan, const Shard& shard, ResultCheck& check,
                     std::string& error) {
  const std::string runsPath = InDir(dir, shard.FileName("runs", ".csv"));
  const std::string checkPath = InDir(dir, CheckFileName(shard));
  // Asked first, so that a check file that is absent gets its own advice and not a plain read
  // error.
  if (!FileExists(checkPath)) {
    error = runsPath + " has no " + checkPath + " to show that it is a finished result of this plan" +
            " (it was removed, or an older virmal wrote the results); move " + runsPath + " away and run again";
    return false;
  }
  std::string text;
  if (!base::ReadFileUpTo(checkPath, kCheckLimit, text, error)) {
    error = "cannot read " + error;
    return false;
  }
  if (!ParseResultCheck(text, check)) {
    error = checkPath + " is damaged; move " + runsPath + " away and run again";
    return false;
  }
  // A well-formed check file of other maps, seeds, ticks or series setting ends here, before any
  // result file is opened.
  if (check.plan != PlanIdentity(plan)) {
    error = runsPath + " holds the results of another plan (" + check.plan + ", says " + checkPath +
            "), not of this directory's plan";
    return false;
  }
  return true;
}

bool MatchesSum(std::string_view text, const FileSum& sum, const std::string& path, const std::string& checkPath,
                std::string& error) {
  // The length is compared first, which spares the CRC when it already differs.
  if (text.size() == sum.bytes && Crc32(text) == sum.crc) return true;
  error = ChangedFile(path, checkPath);
  return false;
}

bool VerifyResults(const std::string& dir, const Plan& plan, const Shard& shard, std::string& error) {
  ResultCheck check;
  if (!ReadResultCheck(dir, plan, shard, check, error)) return false;
  const std::string checkPath = InDir(dir, CheckFileName(shard));
  std::vector<std::string> names = {shard.FileName("runs", ".csv")};
  if (plan.series) names.push_back(shard.FileName("series", ".csv"));
  for (const std::string& name : names) {
    const std::string path = InDir(dir, name);
    const FileSum* sum = check.Find(name);
    // A check text cut at the end of a line still parses, so a file it no longer lists is caught
    // here.
    if (!sum) {
      error = checkPath + " does not name " + name + "; move " + InDir(dir, names[0]) + " away and run again";
      return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    uint64_t bytes = 0;
    uint32_t crc = 0;
    std::string chunk(1 << 20, '\0');
    ssize_t n = 0;
    // Ends with n at 0 for the end of the file, negative for a failed read, or positive when the
    // file is longer than recorded; only a negative n is a read error below.
    while ((n = ::read(fd, chunk.data(), chunk.size())) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      bytes += static_cast<uint64_t>(n);
      // The CRC so far goes in with the next chunk, so the file is never held whole.
      crc = Crc32(std::string_view(chunk.data(), static_cast<std::size_t>(n)), crc);
      // Already too long to match, so the rest is left unread and the length test below refuses
      // it.
      if (bytes > sum->bytes) break;
    }
    // Kept now, because close may set errno itself.
    const int err = errno;
    ::close(fd);
    if (n < 0) {
      error = "cannot read " + path + ": " + std::strerror(err);
      return false;
    }
    if (bytes != sum->bytes || crc != sum->crc) {
      error = ChangedFile(path, checkPath);
      return false;
    }
  }
  return true;
}

}  // namespace virmal::sweep
