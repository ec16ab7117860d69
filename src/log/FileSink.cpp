#include "log/FileSink.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace virmal {
namespace {

// Empties a regular file through a descriptor of its own, closed at once;
// 0, or why it failed. ext4 takes a file emptied and then written for one
// being replaced, and writes it out when a descriptor of it is next closed
// (auto_da_alloc): closing the log after a run would submit all of it.
// Closing the emptying descriptor at once, with nothing yet written,
// settles that, and the log goes out with the rest of the page cache.
int EmptyFile(int fd) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const int own = ::open(self, O_WRONLY | O_CLOEXEC);
  if (own < 0) return ::ftruncate(fd, 0) == 0 ? 0 : errno;  // no /proc: emptied all the same
  const int err = ::ftruncate(own, 0) == 0 ? 0 : errno;
  ::close(own);
  return err;
}

}  // namespace

std::unique_ptr<FileSink> FileSink::Open(const std::string& path, Emptying emptying, std::string& error) {
  // Empty the file first, then keep it open for appending only.
  const bool emptyNow = emptying == kEmptyNow;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (emptyNow ? O_TRUNC : 0) | O_CLOEXEC, 0644);
  if (fd < 0 || ::close(fd) != 0) {
    error = DescribeLogFault(path, errno);
    return nullptr;
  }
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    error = DescribeLogFault(path, errno);
    return nullptr;
  }
  // Only a regular file with something in it has anything to empty.
  struct stat st {};
  const bool emptyLater = !emptyNow && (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size > 0));
  return std::make_unique<FileSink>(fd, emptyLater);
}

long FileSink::Write(const char* data, std::size_t size) {
  if (const int err = Empty(); err != 0) return -err;
  if (fd_ < 0) return -EBADF;
  for (;;) {
    const ssize_t n = ::write(fd_, data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

int FileSink::Close() {
  if (fd_ < 0) return 0;
  // After EINTR the descriptor is gone all the same, and nothing was lost.
  const int err = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  return err;
}

// Empties the file once, as O_TRUNC would have: only a regular file, since
// O_TRUNC leaves devices and pipes alone. 0, or why it failed.
int FileSink::Empty() {
  if (emptyFirst_) {
    emptyFirst_ = false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      emptyError_ = errno;
    } else if (S_ISREG(st.st_mode)) {
      emptyError_ = EmptyFile(fd_);
    }
  }
  return emptyError_;
}

}  // namespace virmal
