#pragma once
// Where the recorder (EventLog.h) sends each tick's records: a writer that
// makes their bytes and writes them (SyncLogWriter.h, BackgroundLogWriter.h),
// or anything else that takes records (a test's, a count's).
//
// When a failure is reported, whatever the output:
// - every tick's write is answered exactly once, by a Take(..., true) or by
//   Close: false when it failed, with Error() naming the file and the
//   system's reason. A failure on a writer's own thread, running out of
//   memory included, is answered the same way;
// - the answer comes from the Take that hands the tick over when the output
//   writes in the call, and from the next one when it writes on a thread of
//   its own while the next tick runs; what no Take has answered, Close does;
// - the one exception is fixed in advance, never a matter of timing: an
//   output that must first prepare its file (empty a long old log) may let a
//   set number of first ticks go unanswered and answer for them all, as
//   one, with the tick after (BackgroundLogWriter::kTicksWhilePreparing);
// - nothing is lost: bytes a write could not take, and records whose text
//   could not be made, stay in order ahead of the next tick's and go first
//   on the next attempt, which comes with the next tick.
#include <cstddef>
#include <string>

#include "log/LogRecord.h"

namespace virmal {

class LogOutput {
 public:
  virtual ~LogOutput() = default;
  // Takes records: a whole tick when endsTick, else a chunk of one, whose
  // answer is always true. Leaves `batch` empty (Clear), and may swap it
  // with another, whose room the recorder reuses.
  virtual bool Take(LogBatch& batch, bool endsTick) = 0;
  // Writes what is left and lets the file go; false when that, or a tick
  // that no Take answered, failed. Once closed, it takes nothing more.
  virtual bool Close() = 0;
  virtual const std::string& Error() const = 0;
  // Bytes taken and not yet written (records not yet made into text count
  // as their size); an output on a thread of its own first waits for it to
  // finish what it was given.
  virtual std::size_t PendingBytes() { return 0; }
};

}  // namespace virmal
