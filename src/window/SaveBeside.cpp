#include "window/SaveBeside.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <cstring>
#include <fcntl.h>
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
  // A temporary name no other file has, made as any new file is (the umask applies).
  std::string temp;
  int fd = -1;
  for (int k = 0; fd < 0; ++k) {
    temp = prefix + "." + stem + ext + "." + std::to_string(::getpid()) + "-" + std::to_string(k) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || k == 999)) {
      error = prefix + stem + ext + ": " + std::strerror(errno);
      return false;
    }
  }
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
