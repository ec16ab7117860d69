#include "sweep/Journal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "base/ParseWhole.h"
#include "sweep/Crc32.h"
#include "sweep/Rows.h"

namespace virmal::sweep {
namespace {

constexpr std::string_view kJournalMark = "virmal sweep journal ";

std::string Why(const std::string& what, const std::string& path) {
  return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// The record's first line: "run ID ROW_BYTES SERIES_BYTES CRC\n"; the CRC
// covers the numbers before it and the bytes after it.
std::string RecordHead(uint64_t id, uint64_t rowSize, uint64_t seriesSize) {
  return "run " + std::to_string(id) + " " + std::to_string(rowSize) + " " + std::to_string(seriesSize);
}

bool WriteAllAt(int fd, const std::string& bytes, uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, std::string& bytes, uint64_t size, uint64_t offset) {
  bytes.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

bool Journal::Open(const std::string& path, const Plan& plan, const Shard& shard, bool& busy, std::string& error) {
  busy = false;
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = Why("create", path);
    return false;
  }
  // A file system without locks (some cluster file systems) goes on
  // unlocked: only a lock that another process holds stops the sweep.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    busy = true;
    error = "another sweep is running these runs in this directory (" + path + " is locked)";
    return false;
  }
  // The plan is in the header, so that a journal left by another plan is never read as this one's.
  header_ = std::string(kJournalMark) + std::to_string(Crc32(PlanToml(plan))) + " shard " +
            std::to_string(shard.index) + "/" + std::to_string(shard.count) + "\n";
  refused_ = false;
  const bool loaded = Load(plan, shard, error);
  busy = refused_;
  return loaded;
}

bool Journal::Load(const Plan& plan, const Shard& shard, std::string& error) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error = Why("read", path_);
    return false;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  index_.clear();
  uint64_t good = 0;
  std::string head;
  // A whole header of another plan or shard holds runs that are not ours to cut off.
  if (ReadAllAt(fd_, head, std::min<uint64_t>(size, 128), 0) && head.compare(0, kJournalMark.size(), kJournalMark) == 0 &&
      head.find('\n') != std::string::npos && head.compare(0, header_.size(), header_) != 0) {
    refused_ = true;
    error = path_ + " holds the unfinished runs of another plan or shard; give another --out";
    return false;
  }
  head.resize(std::min<std::size_t>(head.size(), header_.size()));
  if (head == header_) {
    good = header_.size();
    const uint64_t total = plan.RunCount();
    // Record by record, so that memory stays at one record however long the journal.
    std::string chunk, row;
    for (;;) {
      // "run ID ROW SERIES CRC\n": five numbers of at most 20 digits.
      if (!ReadAllAt(fd_, chunk, std::min<uint64_t>(size - good, 128), good)) break;
      const std::size_t eol = chunk.find('\n');
      if (eol == std::string::npos) break;
      std::vector<std::string_view> words;
      const std::string_view line(chunk.data(), eol);
      for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        words.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
      }
      uint64_t id = 0, rowSize = 0, seriesSize = 0, crc = 0;
      if (words.size() != 5 || words[0] != "run" || !base::ParseWhole(words[1], id) || !base::ParseWhole(words[2], rowSize) ||
          !base::ParseWhole(words[3], seriesSize) || !base::ParseWhole(words[4], crc))
        break;
      const uint64_t body = good + eol + 1;
      if (rowSize > size || seriesSize > size || body + rowSize + seriesSize > size) break;
      if (id >= total || id % shard.count != shard.index || index_.count(id)) break;
      if (!ReadAllAt(fd_, row, rowSize, body) || !RowFitsRun(row, RunAt(plan, id))) break;
      uint32_t sum = Crc32(row, Crc32(RecordHead(id, rowSize, seriesSize)));
      bool read = true;
      for (uint64_t done = 0; read && done < seriesSize;) {
        const uint64_t n = std::min<uint64_t>(seriesSize - done, uint64_t{1} << 20);
        read = ReadAllAt(fd_, chunk, n, body + rowSize + done);
        sum = Crc32(chunk, sum);
        done += n;
      }
      if (!read || sum != crc) break;
      index_.emplace(id, Entry{body, rowSize, seriesSize});
      good = body + rowSize + seriesSize;
    }
  }
  // What follows the last good record is a cut-off write or another plan's.
  if (good == 0) {
    if (::ftruncate(fd_, 0) != 0 || !WriteAllAt(fd_, header_, 0)) {
      error = Why("write", path_);
      return false;
    }
    good = header_.size();
  } else if (good < size && ::ftruncate(fd_, static_cast<off_t>(good)) != 0) {
    error = Why("write", path_);
    return false;
  }
  end_ = good;
  return true;
}

bool Journal::Append(uint64_t id, const std::string& row, const std::string& series, std::string& error) {
  const std::string head = RecordHead(id, row.size(), series.size());
  const uint32_t crc = Crc32(series, Crc32(row, Crc32(head)));
  std::string record = head + " " + std::to_string(crc) + "\n";
  const uint64_t body = end_ + record.size();
  record += row;
  record += series;
  // One write per record, at the end: a kill leaves at most this one cut short.
  if (!WriteAllAt(fd_, record, end_)) {
    error = Why("write", path_);
    return false;
  }
  end_ += record.size();
  index_.emplace(id, Entry{body, row.size(), series.size()});
  return true;
}

bool Journal::Read(uint64_t id, std::string& row, std::string& series, std::string& error) const {
  const auto it = index_.find(id);
  if (it == index_.end()) {
    error = "run " + std::to_string(id) + " is not in " + path_;
    return false;
  }
  const Entry& e = it->second;
  if (!ReadAllAt(fd_, row, e.rowSize, e.offset) || !ReadAllAt(fd_, series, e.seriesSize, e.offset + e.rowSize)) {
    error = Why("read", path_);
    return false;
  }
  return true;
}

std::vector<uint64_t> Journal::Ids() const {
  std::vector<uint64_t> ids;
  ids.reserve(index_.size());
  for (const auto& [id, entry] : index_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void Journal::Remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  index_.clear();
}

}  // namespace virmal::sweep
