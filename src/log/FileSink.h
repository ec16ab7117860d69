#pragma once
// The log file, kept open for appending only.
#include <memory>
#include <string>

#include "log/LogSink.h"

namespace virmal {

class FileSink final : public LogSink {
 public:
  // kEmptyNow empties an earlier log on opening. kEmptyBeforeFirstWrite
  // leaves that to Prepare or to the first write: dropping a long old log
  // from the page cache takes as long as a run's first ticks, which a writer
  // with a thread of its own spends there while they run (BM_HeadlessStart). Should emptying
  // fail, nothing is ever written to the old file and every write reports
  // why.
  enum Emptying { kEmptyNow, kEmptyBeforeFirstWrite };
  // Creates the file or opens it for appending; null on failure, with
  // `error` naming the file and the reason.
  static std::unique_ptr<FileSink> Open(const std::string& path, Emptying emptying, std::string& error);

  FileSink(int fd, bool emptyFirst) : fd_(fd), emptyFirst_(emptyFirst) {}
  ~FileSink() override { Close(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  long Write(const char* data, std::size_t size) override;
  void Prepare() override { Empty(); }
  // An earlier log, a regular file with something in it, waits to be emptied.
  bool NeedsPreparing() const override { return emptyFirst_; }
  int Close() override;

 private:
  int Empty();

  int fd_;
  bool emptyFirst_;
  int emptyError_ = 0;
};

}  // namespace virmal
