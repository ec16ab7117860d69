#pragma once
// Makes the bytes of records. A writer calls it with its batches in their
// order, one call at a time, on the writer's thread when it has one.
#include "log/LogRecord.h"

namespace virmal {

class LogFormatter {
 public:
  virtual ~LogFormatter() = default;
  // Appends the bytes of `batch` to `out`; `endsTick` when it is its tick's
  // last. It may throw: the writer then drops what the call appended and
  // gives it the same batch again on the next attempt, so a formatter with
  // a state of its own leaves it as it was when it throws.
  virtual void Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) = 0;
  // Bytes that close the log, once, after the last batch.
  virtual void Finish(ByteBuffer& /*out*/) {}
};

// The designed log: FormatBatch's CP1251 text.
class Cp1251Formatter final : public LogFormatter {
 public:
  void Format(const LogBatch& batch, bool, ByteBuffer& out) override { FormatBatch(batch, out); }
};

}  // namespace virmal
