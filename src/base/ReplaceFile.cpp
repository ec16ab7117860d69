#include "base/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace virmal::base {
namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::string_view kTempMark = ".tmp-";

bool AllDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// Gives the closed file `temp` the name `name` only when no file has it.
// Without an atomic rename that refuses, a hard link does; where neither is
// allowed (some shared file systems) the name is checked first.
int TakeNewName(const std::string& temp, const std::string& name) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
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

std::string TempPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool IsTempNameOf(std::string_view name, std::string_view target) {
  if (name.size() <= target.size() + kTempMark.size() || name.substr(0, target.size()) != target ||
      name.substr(target.size(), kTempMark.size()) != kTempMark)
    return false;
  const std::string_view rest = name.substr(target.size() + kTempMark.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) && AllDigits(rest.substr(dash + 1));
}

std::string WrittenFile(const std::string& path) {
  std::string target = path;
  for (int k = 0; k < 40; ++k) {  // as many as the kernel follows
    char link[4096];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) break;
    const std::string to(link, static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
  }
  return target;
}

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
    if (fd_ < 0 && (errno != EEXIST || k == 99)) return Fail(errno, error);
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

bool ReadFileUpTo(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // Checked before it grows: /dev/zero never ends.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) {
      error = path + ": larger than " + std::to_string(limit) + " bytes";
      ::close(fd);
      bytes.clear();
      return false;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace virmal::base
