#pragma once
// Whether two names on the command line are one file. A file that exists is
// known by its device and inode, through symlinks, hard links, ./ and ..; a
// file still to be made by its directory, resolved, and its name.
#include <string>
#include <sys/types.h>

namespace virmal {

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool characterDevice = false;  // /dev/null and the like, which any number of outputs may share
  std::string planned;           // for a file still to be made: its resolved directory and name
};

FileIdentity IdentityOf(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The path a write to `path` lands on: symlinks in its last part followed,
// dangling ones too (a write through one makes its target).
std::string FollowLinks(const std::string& path);
// The directory part of `path` as given, "." when it has none.
std::string DirectoryOf(const std::string& path);

}  // namespace virmal
