/*
 * Reads a file through a 64 KiB stack buffer into the caller's string, giving up at the first
 * chunk that would pass the limit.
 */
#include "base/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace virmal::base {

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
    // A signal arrived before any byte was read, so the same read is retried.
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
    // Here bytes.size() stays at most limit, so the unsigned subtraction above cannot wrap: with
    // limit 10 and 8 held, 2 more fit and 3 are refused.
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace virmal::base
