#pragma once
// A writer that makes the text of each chunk as it comes and writes the tick
// in the Take that ends it: the window's log, and the tests'.
#include <memory>
#include <string>

#include "log/LogFormatter.h"
#include "log/LogOutput.h"
#include "log/LogSink.h"
#include "log/PendingText.h"

namespace virmal {

class SyncLogWriter final : public LogOutput {
 public:
  // `name` is the file's, for the messages.
  SyncLogWriter(std::unique_ptr<LogSink> sink, std::string name,
                std::unique_ptr<LogFormatter> formatter = std::make_unique<Cp1251Formatter>());
  ~SyncLogWriter() override { Close(); }

  // The answer is this tick's write.
  bool Take(LogBatch& batch, bool endsTick) override;
  bool Close() override;
  const std::string& Error() const override { return error_; }
  std::size_t PendingBytes() override { return pending_.Bytes(); }

 private:
  bool Answer(int err);

  std::unique_ptr<LogSink> sink_;
  std::string name_;
  PendingText pending_;
  ChunkList spare_;  // emptied chunks, for the next batches
  std::string error_;
};

}  // namespace virmal
