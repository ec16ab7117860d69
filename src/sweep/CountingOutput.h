#pragma once
// The log's output in a sweep: counts each tick's records by kind, with the
// lines and bytes their text would take, and makes no text unless the log is
// kept, when it hands the records on to the file's writer.
#include <memory>
#include <string>

#include "log/LogOutput.h"
#include "sweep/LogCounts.h"

namespace virmal::sweep {

class CountingOutput final : public LogOutput {
 public:
  // `next`: the writer of a kept log, or null.
  explicit CountingOutput(std::unique_ptr<LogOutput> next = nullptr) : next_(std::move(next)) {}

  bool Take(LogBatch& batch, bool endsTick) override;
  bool Close() override;
  const std::string& Error() const override { return next_ ? next_->Error() : none_; }
  std::size_t PendingBytes() override { return next_ ? next_->PendingBytes() : 0; }

  // The counts of the ticks ended since the last call.
  LogCounts TakeTicks();

 private:
  std::unique_ptr<LogOutput> next_;
  LogCounts tick_;   // of the tick under way
  LogCounts ended_;  // of the ticks ended and not yet taken
  std::string none_;
};

}  // namespace virmal::sweep
