#include "window/SaveBeside.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace virmal {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Gives the complete temporary file the name, unless a file has it already.
// A hard link refuses an existing name; where links are not allowed, the
// name is checked first.
int TakeName(const std::string& temp, const std::string& name) {
  if (::link(temp.c_str(), name.c_str()) == 0) return 0;
  const int err = errno;
  if (err == EEXIST) return EEXIST;
  if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK) return err;
  if (::access(name.c_str(), F_OK) == 0) return EEXIST;
  return ::rename(temp.c_str(), name.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool WriteNewFile(const std::string& dir, const std::string& stem, const std::string& ext, std::string_view bytes,
                  std::string& written, std::string& error) {
  const std::string prefix = dir.empty() || dir == "." ? std::string() : dir + "/";
  std::string temp = prefix + "." + stem + ext + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = prefix + stem + ext + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeErr = errno;
  if (::close(fd) != 0 || !ok) {
    error = prefix + stem + ext + ": " + std::strerror(ok ? errno : writeErr);
    ::unlink(temp.c_str());
    return false;
  }
  for (int k = 1; k <= 9999; ++k) {
    const std::string name = stem + (k == 1 ? std::string() : "-" + std::to_string(k)) + ext;
    const int err = TakeName(temp, prefix + name);
    if (err == EEXIST) continue;
    ::unlink(temp.c_str());  // a no-op once renamed
    if (err != 0) {
      error = prefix + name + ": " + std::strerror(err);
      return false;
    }
    written = prefix + name;
    return true;
  }
  ::unlink(temp.c_str());
  error = prefix + stem + ext + ": 9999 files of that name already";
  return false;
}

}  // namespace virmal
