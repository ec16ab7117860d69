/*
 * Tells whether two paths mean one file, using device and inode when stat succeeds and a resolved
 * directory plus name when it does not. IdentityOf fills one of these two forms, calling
 * FollowLinks and then DirectoryOf for the second, and SameFile compares only identities of the
 * same form.
 */
#include "shell/FileIdentity.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace virmal {
namespace {

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FollowLinks(const std::string& path) {
  std::string target = path;
  // As many as the kernel follows before it gives up with ELOOP.
  for (int k = 0; k < 40; ++k) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling link is still followed, and the walk ends at
    // the missing name it points to.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0) return target;
    const std::string link(buffer.data(), static_cast<std::size_t>(n));
    // A relative link counts from the directory that holds it: "out/a" linking to "b" becomes
    // "out/b".
    target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  return target;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity id;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    id.exists = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.characterDevice = S_ISCHR(info.st_mode);
    return id;
  }
  const std::string target = FollowLinks(path);
  const std::string dir = DirectoryOf(target);
  char* resolved = ::realpath(dir.c_str(), nullptr);
  if (resolved) {
    const std::string base(resolved);
    std::free(resolved);
    // A root directory already ends in its slash, so it is dropped here to give "/name" and not
    // "//name".
    id.planned = (base == "/" ? "" : base) + "/" + NameOf(target);
  } else {
    // No such directory: the output checks refuse it; the name as given is all there is.
    id.planned = target;
  }
  return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.planned == b.planned;
}

}  // namespace virmal
