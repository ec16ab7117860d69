#include "sweep/ShardStreams.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace virmal::sweep {
namespace {

// Small, as up to a thousand shards may be open at once.
constexpr std::size_t kChunk = 16 << 10;
// A series row is a hundred bytes or so: a longer line is no row, and is
// not held whole.
constexpr std::size_t kLineLimit = 1 << 20;
// Left for the merge's outputs while the shards are open (the series under
// its temporary name) and for the C library's own files.
constexpr std::size_t kReserved = 8;

}  // namespace

ShardStreams::ShardStreams(std::vector<std::string> paths, std::size_t openAtMost) {
  shards_.resize(paths.size());
  for (std::size_t k = 0; k < paths.size(); ++k) shards_[k].path = std::move(paths[k]);
  // One place is the turns' of the shards past the kept ones.
  kept_ = openAtMost >= shards_.size() ? shards_.size() : (openAtMost > 1 ? openAtMost - 1 : 0);
}

ShardStreams::~ShardStreams() {
  for (Shard& s : shards_) Close(s);
}

void ShardStreams::Close(Shard& s) {
  if (s.fd < 0) return;
  ::close(s.fd);
  s.fd = -1;
  // Read on from the first byte not yet taken.
  s.filePos -= s.buffer.size() - s.at;
  std::string().swap(s.buffer);
  s.at = 0;
}

bool ShardStreams::CloseAnother(uint64_t k) {
  // A limit lower than MergeOpenFileBudget thought (another thread's files):
  // the last kept shard joins the turns.
  for (uint64_t j = kept_; j-- > 0;) {
    if (shards_[j].fd >= 0 && j != k) {
      Close(shards_[j]);
      kept_ = j;
      return true;
    }
  }
  if (turn_ != kNone && turn_ != k && shards_[turn_].fd >= 0) {
    Close(shards_[turn_]);
    turn_ = kNone;
    return true;
  }
  return false;
}

bool ShardStreams::Open(uint64_t k, std::string& error) {
  Shard& s = shards_[k];
  for (;;) {
    if (k >= kept_ && turn_ != kNone && turn_ != k) {
      Close(shards_[turn_]);
      turn_ = kNone;
    }
    s.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s.fd >= 0) break;
    if ((errno == EMFILE || errno == ENFILE) && CloseAnother(k)) continue;
    error = "cannot read " + s.path + ": " + std::strerror(errno);
    return false;
  }
  if (k >= kept_) turn_ = k;
  return true;
}

ShardStreams::Got ShardStreams::Next(uint64_t k, std::string& line, std::string& error) {
  Shard& s = shards_[k];
  if (s.fd < 0 && !Open(k, error)) return Got::kFailed;
  std::size_t from = s.at;
  for (;;) {
    const std::size_t eol = s.buffer.find('\n', from);
    if (eol != std::string::npos) {
      line.assign(s.buffer, s.at, eol - s.at);
      s.at = eol + 1;
      return Got::kLine;
    }
    if (s.buffer.size() - s.at > kLineLimit) {
      error = s.path + " holds a line of more than " + std::to_string(kLineLimit) + " bytes, which is no row";
      return Got::kFailed;
    }
    s.buffer.erase(0, s.at);
    s.at = 0;
    from = s.buffer.size();
    s.buffer.resize(from + kChunk);
    ssize_t n = 0;
    do {
      n = ::pread(s.fd, s.buffer.data() + from, kChunk, static_cast<off_t>(s.filePos));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      error = "cannot read " + s.path + ": " + std::strerror(errno);
      s.buffer.resize(from);
      return Got::kFailed;
    }
    s.buffer.resize(from + static_cast<std::size_t>(n));
    s.filePos += static_cast<uint64_t>(n);
    if (n == 0) {
      if (s.buffer.empty()) return Got::kEnd;
      line = s.buffer;
      s.at = s.buffer.size();
      return Got::kCut;
    }
  }
}

std::size_t MergeOpenFileBudget() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  std::size_t open = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(d)) open += entry->d_name[0] != '.';
    ::closedir(d);
    if (open > 0) --open;  // the listing's own
  }
  const rlim_t taken = static_cast<rlim_t>(open + kReserved);
  return limit.rlim_cur > taken ? static_cast<std::size_t>(limit.rlim_cur - taken) : 1;
}

}  // namespace virmal::sweep
