#pragma once
// The shards' series files of a merge, read line by line in the order the
// runs interleave them (run 0 of shard 0, run 1 of shard 1, ...). A process
// may hold only so many files open (ulimit -n, 1024 by default) and a plan
// may have more shards than that: the first shards stay open, and the rest
// take turns in one more, each opened for its run and read on from where it
// was left. Every shard's bytes are read once, in order, as if all were open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace virmal::sweep {

class ShardStreams {
 public:
  // At most `openAtMost` (1 or more) of `paths` are open at once.
  ShardStreams(std::vector<std::string> paths, std::size_t openAtMost);
  ~ShardStreams();
  ShardStreams(const ShardStreams&) = delete;
  ShardStreams& operator=(const ShardStreams&) = delete;

  enum class Got { kLine, kEnd, kCut, kFailed };
  // The next line of shard k without its '\n': kEnd at the end of the file,
  // kCut for a last line with no '\n' (in `line`), kFailed with `error` set
  // ("cannot read PATH: reason").
  Got Next(uint64_t k, std::string& line, std::string& error);
  const std::string& Path(uint64_t k) const { return shards_[k].path; }

 private:
  struct Shard {
    std::string path;
    int fd = -1;
    uint64_t filePos = 0;  // where the next read starts: the end of `buffer`
    std::string buffer;
    std::size_t at = 0;  // the first unread byte of `buffer`
  };
  static constexpr uint64_t kNone = UINT64_MAX;
  bool Open(uint64_t k, std::string& error);
  void Close(Shard& s);
  // Closes an open shard other than k to make room; false when none is open.
  bool CloseAnother(uint64_t k);
  std::vector<Shard> shards_;
  uint64_t kept_ = 0;     // shards below this stay open once opened
  uint64_t turn_ = kNone;  // the shard at or past kept_ now open
};

// How many files a merge may open at once: the limit less the files already
// open and a few for its own outputs, at least 1.
std::size_t MergeOpenFileBudget();

}  // namespace virmal::sweep
