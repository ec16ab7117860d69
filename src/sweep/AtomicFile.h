#pragma once
// A result file that appears whole or not at all: written under a temporary
// name, flushed to the disk and renamed over the final name.
#include <string>
#include <string_view>

namespace virmal::sweep {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool Write(std::string_view bytes, std::string& error);
  bool Commit(std::string& error);
  const std::string& TempPath() const { return temp_; }

 private:
  bool Flush(std::string& error);
  int fd_ = -1;
  std::string path_;
  std::string temp_;
  std::string buffer_;
};

// A temporary name beside `path` that no other writer uses.
std::string TempPathFor(const std::string& path);
// Whole-file helpers.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace virmal::sweep
