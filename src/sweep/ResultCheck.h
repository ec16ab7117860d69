#pragma once
// The check file of a finished sweep or shard (results.check,
// results-K-of-N.check), written beside its result files before they take
// their names: the plan they are of, and each file's length and CRC. A
// result file counts as done only when its check file names this plan and
// its bytes are the ones written, so that a file of another plan, one cut
// short or one changed by hand is refused, never skipped or merged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/Plan.h"
#include "sweep/Shard.h"

namespace virmal::sweep {

struct FileSum {
  std::string name;  // in the sweep's directory
  uint64_t bytes = 0;
  uint32_t crc = 0;
  friend bool operator==(const FileSum&, const FileSum&) = default;
};

struct ResultCheck {
  std::string plan;  // PlanIdentity
  std::vector<FileSum> files;
  const FileSum* Find(std::string_view name) const;
};

// The plan in one line, every value in it: "maps=20x30 seeds=1-100 ticks=3000 series=false".
std::string PlanIdentity(const Plan& plan);
std::string CheckFileName(const Shard& shard);
std::string FormatResultCheck(const ResultCheck& check);
bool ParseResultCheck(std::string_view text, ResultCheck& check);

// Reads the shard's check file in `dir` and checks it against `plan`: the
// error names the file and says what is wrong.
bool ReadResultCheck(const std::string& dir, const Plan& plan, const Shard& shard, ResultCheck& check,
                     std::string& error);
// The shard's result files (runs, and series when the plan has one) are
// those its check file gives, byte for byte. Streams: a series may be large.
bool VerifyResults(const std::string& dir, const Plan& plan, const Shard& shard, std::string& error);
// "PATH has changed since it was written ...", naming its check file.
std::string ChangedFile(const std::string& path, const std::string& checkPath);
// Whether `text`, the bytes of the file `path`, are those `sum` gives.
bool MatchesSum(std::string_view text, const FileSum& sum, const std::string& path, const std::string& checkPath,
                std::string& error);

}  // namespace virmal::sweep
