#pragma once
// Files replaced whole. Every file the program writes for keeps (a dump, a
// picture, a video, a sweep's tables, the window's saves) is written under a
// temporary name beside its own and takes its name only once every byte is
// on the disk: a failed or killed write leaves the earlier file as it was.
#include <string>
#include <string_view>

namespace virmal::base {

// The one temporary name beside `path`: "PATH.tmp-PID-N", unique to the
// process and the call, so that writers that start together (shards of one
// sweep) never share one.
std::string TempPathFor(const std::string& path);
// Whether the file name `name` (no folder) is one TempPathFor gives for the
// file name `target`, in this process or any other.
bool IsTempNameOf(std::string_view name, std::string_view target);

// The file a write to `path` lands on: symlinks followed, dangling ones too.
std::string WrittenFile(const std::string& path);

class FileReplacement {
 public:
  enum class Mode {
    kReplace,  // over the file `path` names (through symlinks); a device or pipe is written directly
    kNew,      // under a name no file has yet (CommitNew); always beside `path` itself
  };
  FileReplacement() = default;
  ~FileReplacement();  // unless committed, the temporary file is removed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Errors read "PATH: reason", PATH as the caller gave it.
  bool Open(const std::string& path, std::string& error, Mode mode = Mode::kReplace);
  bool Write(std::string_view bytes, std::string& error);
  // Where the bytes land (the temporary file, or the device itself), for a
  // writer that opens the file by its name (a video's muxer). Its bytes must
  // be written and closed before Close.
  const std::string& WritingPath() const { return writing_; }
  // Flushes, syncs to the disk and closes, each step checked.
  bool Close(std::string& error);
  // Close, then the name over the old file's, keeping its permissions.
  bool Commit(std::string& error);
  // Close, then the name `path` (beside the one opened) only when no file has
  // it: false with `taken` set when one does, the written file kept for
  // another try.
  bool CommitNew(const std::string& path, bool& taken, std::string& error);
  // Leaves the old file as it was; what was written goes.
  void Abandon();

 private:
  bool Flush(std::string& error);
  bool Fail(int err, std::string& error);
  int fd_ = -1;
  bool direct_ = false;
  bool closed_ = false;
  std::string path_;     // as given
  std::string target_;   // the file replaced
  std::string writing_;  // the temporary file, or target_ when direct
  std::string buffer_;
};

// The whole of `bytes` as the file `path`.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace virmal::base
