#include "base/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace virmal::base {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Gives the closed file `temp` the name `name` only when no file has it.
// Without an atomic rename that refuses, a hard link does; where neither is
// allowed (some shared file systems) the name is checked first.
int TakeNewName(const std::string& temp, const std::string& name) {
  int err = 0;
#ifdef RENAME_NOREPLACE  // Linux's; the browser build's C library has no renameat2
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
#endif
  if (::link(temp.c_str(), name.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  err = errno;
  if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK) return err;
  if (::access(name.c_str(), F_OK) == 0) return EEXIST;
  return ::rename(temp.c_str(), name.c_str()) == 0 ? 0 : errno;
}

}  // namespace

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail(int err, std::string& error) {
  error = path_ + ": " + std::strerror(err);
  return false;
}

bool FileReplacement::Open(const std::string& path, std::string& error, Mode mode) {
  Abandon();
  path_ = path;
  target_ = mode == Mode::kReplace ? WrittenFile(path) : path;
  closed_ = false;
  buffer_.clear();
  struct stat old {};
  const bool exists = mode == Mode::kReplace && ::stat(target_.c_str(), &old) == 0;
  // A device or a pipe keeps nothing to protect, and cannot be renamed over.
  direct_ = exists && !S_ISREG(old.st_mode);
  if (direct_) {
    writing_ = target_;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return fd_ >= 0 || Fail(errno, error);
  }
  // A name that exists is never taken over: it may be another writer's.
  for (int k = 0; fd_ < 0; ++k) {
    writing_ = TempPathFor(target_);
    fd_ = ::open(writing_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || k == 99)) {
      // The file is there; what failed is its replacement beside it (in /proc, say).
      if (!exists) return Fail(errno, error);
      error = path_ + ": cannot make its replacement " + writing_ + ": " + std::strerror(errno);
      return false;
    }
  }
  // The replaced file's permissions; a new file's come from the umask.
  if (exists && ::fchmod(fd_, old.st_mode & 07777) != 0) {
    const int err = errno;
    Abandon();
    return Fail(err, error);
  }
  return true;
}

bool FileReplacement::Flush(std::string& error) {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(n < 0 ? errno : EIO, error);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
  return true;
}

bool FileReplacement::Write(std::string_view bytes, std::string& error) {
  if (fd_ < 0) return Fail(EBADF, error);
  buffer_.append(bytes);
  return buffer_.size() < kBufferSize || Flush(error);
}

bool FileReplacement::Close(std::string& error) {
  if (closed_) return true;
  if (fd_ < 0) return Fail(EBADF, error);
  // On the disk before the name: a crash after the rename never leaves a short file.
  bool ok = Flush(error);
  if (ok && !direct_ && ::fsync(fd_) != 0) ok = Fail(errno, error);
  const int fd = fd_;
  fd_ = -1;
  // A full disk may show only here (network file systems write on close).
  if (::close(fd) != 0 && ok) ok = Fail(errno, error);
  if (!ok) {
    if (!direct_) ::unlink(writing_.c_str());
    writing_.clear();
    return false;
  }
  closed_ = true;
  return true;
}

bool FileReplacement::Commit(std::string& error) {
  if (!Close(error)) return false;
  if (!direct_ && std::rename(writing_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Abandon();
    return Fail(err, error);
  }
  writing_.clear();
  closed_ = false;
  return true;
}

bool FileReplacement::CommitNew(const std::string& path, bool& taken, std::string& error) {
  taken = false;
  if (!Close(error)) return false;
  if (direct_) {
    // Only kNew opens a file meant to take a new name.
    Abandon();
    return Fail(EINVAL, error);
  }
  const int err = TakeNewName(writing_, path);
  if (err == EEXIST) {
    taken = true;
    error = path + ": " + std::strerror(err);
    return false;
  }
  if (err != 0) {
    Abandon();
    error = path + ": " + std::strerror(err);
    return false;
  }
  writing_.clear();
  closed_ = false;
  return true;
}

void FileReplacement::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!direct_ && !writing_.empty()) ::unlink(writing_.c_str());
  writing_.clear();
  buffer_.clear();
  closed_ = false;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  FileReplacement file;
  return file.Open(path, error) && file.Write(bytes, error) && file.Commit(error);
}

}  // namespace virmal::base
