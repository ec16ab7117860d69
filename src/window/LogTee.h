#pragma once
// The window's log file with a tap on it: every byte the writer gets written
// also goes to the log window, while it is open. The file stays as it is.
#include <memory>

#include "log/LogFormatter.h"
#include "log/LogSink.h"
#include "window/LogLines.h"

namespace virmal {

class LogTee final : public LogSink {
 public:
  LogTee(std::unique_ptr<LogSink> file, std::shared_ptr<LogTap> tap) : file_(std::move(file)), tap_(std::move(tap)) {}
  long Write(const char* data, std::size_t size) override {
    const long written = file_->Write(data, size);
    if (written > 0) tap_->Append(std::string_view(data, static_cast<std::size_t>(written)));
    return written;
  }
  void Prepare() override { file_->Prepare(); }
  bool NeedsPreparing() const override { return file_->NeedsPreparing(); }
  int Close() override { return file_->Close(); }

 private:
  std::unique_ptr<LogSink> file_;
  std::shared_ptr<LogTap> tap_;
};

// The designed text of a log written in another form (UTF-8, LF, ticks,
// zstd): the log window reads the designed lines, before the form and the
// compression take them. A batch formatted again after a later formatter
// failed (for want of memory) shows twice in the window, never in the file.
class TapFormatter final : public LogFormatter {
 public:
  explicit TapFormatter(std::shared_ptr<LogTap> tap) : tap_(std::move(tap)) {}
  void Format(const LogBatch& batch, bool, ByteBuffer& out) override {
    const std::size_t before = out.size;
    FormatBatch(batch, out);
    tap_->Append(std::string_view(out.data.get() + before, out.size - before));
  }

 private:
  std::shared_ptr<LogTap> tap_;
};

}  // namespace virmal
