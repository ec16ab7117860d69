/*
 * Replaces a file in one step, so that readers of its name never see a half-written one. Bytes
 * gather in a buffer, go to a temporary file beside the target, and Commit syncs, closes and
 * renames it. Open must succeed before anything is written. While the descriptor is held, the
 * destructor closes and removes the temporary file, so giving up before Commit leaves the target
 * as it was.
 */
#include "sweep/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace virmal::sweep {
namespace {

std::string Why(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
}

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

}  // namespace

// Unique to the process and the call: shards that start together all write
// the plan, and each must rename a whole file of its own.
std::string TempPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // Only a suffix is added, so the file shares the target's directory and the rename stays within
  // it.
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  temp_ = TempPathFor(path);
  // O_EXCL refuses a name that already exists rather than writing into another writer's file.
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = Why("write", temp_, errno);
    return false;
  }
  return true;
}

bool AtomicFile::Flush(std::string& error) {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so EIO is reported for it.
      error = Why("write", temp_, n < 0 ? errno : EIO);
      return false;
    }
    // The kernel may take fewer bytes than offered; the loop goes on from there.
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool AtomicFile::Write(std::string_view bytes, std::string& error) {
  // Success may mean only that the bytes are buffered; a full disk can first show in Commit.
  buffer_.append(bytes);
  return buffer_.size() < kBufferSize || Flush(error);
}

bool AtomicFile::Commit(std::string& error) {
  if (!Flush(error)) return false;
  // On the disk before the name: a crash after the rename never leaves a short file.
  if (::fsync(fd_) != 0) {
    error = Why("write", temp_, errno);
    return false;
  }
  const int fd = fd_;
  // Given up before closing, so that the destructor cannot close the number again. From here each
  // failure has to remove the temporary file itself.
  fd_ = -1;
  if (::close(fd) != 0) {
    error = Why("write", temp_, errno);
    ::unlink(temp_.c_str());
    return false;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error = Why("rename " + temp_ + " to", path_, errno);
    ::unlink(temp_.c_str());
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  AtomicFile file;
  return file.Open(path, error) && file.Write(bytes, error) && file.Commit(error);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Why("read", path, errno);
    return false;
  }
  // Cleared only once the file is open; a later read error leaves the part read so far.
  bytes.clear();
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Why("read", path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace virmal::sweep
