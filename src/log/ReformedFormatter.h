#pragma once
// The log for a person or a pipe: the designed lines in UTF-8 instead of
// CP1251, ending in LF instead of CR LF, each after its tick's number
// ("t=123 "). Only a headless run offers it; the designed log stays the
// default everywhere.
#include <cstdint>
#include <memory>

#include "log/LogFormatter.h"

namespace virmal {

struct LogTextForm {
  bool utf8 = false;
  bool lf = false;
  bool ticks = false;
  bool Designed() const { return !utf8 && !lf && !ticks; }
};

class ReformedFormatter final : public LogFormatter {
 public:
  // `firstTick` numbers the first tick whose lines come.
  ReformedFormatter(std::unique_ptr<LogFormatter> designed, LogTextForm form, uint64_t firstTick);

  void Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) override;
  void Finish(ByteBuffer& out) override;

 private:
  // Appends text_ in the form asked for.
  void Reform(ByteBuffer& out);

  std::unique_ptr<LogFormatter> designed_;
  LogTextForm form_;
  uint64_t tick_;
  // Kept from call to call, as a line may span a tick's chunks:
  bool lineStart_ = true;
  bool heldCr_ = false;  // a CR that ended the last call, dropped when LF follows
  ByteBuffer text_;      // the designed bytes of the batch at hand
};

}  // namespace virmal
