#pragma once
// A writer with a thread of its own, for headless runs: the chunks of a tick
// reach the thread while the tick runs, so that their text is made
// meanwhile, and the thread writes the tick once its last chunk comes. The
// Take that ends a tick waits for the previous tick's write and answers for
// it, so memory stays at two busy ticks and a failed write is reported by
// the Take of the tick after (LogOutput.h).
//
// The thread is started by the constructor, on the calling thread, and
// starts none of its own. It first does the sink's Prepare: emptying a long
// old log can take as long as the first ten ticks of a 200 x 200 run. So
// when the sink needs preparing, the first kTicksWhilePreparing ticks' Takes
// wait for nothing and answer nothing, their records wait in the queue (some
// 10 MB at most), and the next Take waits for them all and answers for them.
// BM_HeadlessStart times a run's first ten ticks over a long old log, emptied
// in the calling thread or here, against a run without one.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/LogChunks.h"
#include "log/LogFormatter.h"
#include "log/LogOutput.h"
#include "log/LogSink.h"
#include "log/PendingText.h"

namespace virmal {

class BackgroundLogWriter final : public LogOutput {
 public:
  // When the sink needs preparing, the first this many ticks' Takes wait
  // for nothing and answer nothing; the next one answers for them all.
  static constexpr uint64_t kTicksWhilePreparing = 10;

  // `name` is the file's, for the messages.
  BackgroundLogWriter(std::unique_ptr<LogSink> sink, std::string name,
                      std::unique_ptr<LogFormatter> formatter = std::make_unique<Cp1251Formatter>());
  ~BackgroundLogWriter() override { Close(); }
  BackgroundLogWriter(const BackgroundLogWriter&) = delete;
  BackgroundLogWriter& operator=(const BackgroundLogWriter&) = delete;

  // The answer of a tick's end is the previous tick's write, but for the
  // first ticks while the sink prepares.
  bool Take(LogBatch& batch, bool endsTick) override;
  // Ends the thread, then writes what is left on the calling thread.
  bool Close() override;
  const std::string& Error() const override { return error_; }
  std::size_t PendingBytes() override;

 private:
  void Serve();
  // Waits until the thread holds nothing it was given; `lock` holds mutex_.
  void WaitIdle(std::unique_lock<std::mutex>& lock);
  bool Answer(int err);

  std::unique_ptr<LogSink> sink_;
  std::string name_;
  std::string error_;
  bool closed_ = false;
  const uint64_t unansweredTicks_;  // kTicksWhilePreparing or 0

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_:
  ChunkList queue_;  // handed over, for the thread
  ChunkList spare_;  // emptied by the thread, for the next batches
  bool busy_ = false;     // the thread holds a chunk
  bool waiting_ = false;  // the thread sleeps for one
  bool stopping_ = false;
  uint64_t ticksShipped_ = 0;
  uint64_t ticksWritten_ = 0;
  uint64_t ticksAnswered_ = 0;
  // Why the write of tick k (from 0) failed, or 0, at [k % kFaults]: a
  // tick's Take waits for the one before, so no more ticks than these are
  // ever written and unanswered.
  static constexpr uint64_t kFaults = kTicksWhilePreparing + 2;
  int faults_[kFaults] = {};

  // The thread's, and the caller's once the thread is idle or gone.
  PendingText pending_;

  std::thread thread_;  // last: started once everything above stands
};

}  // namespace virmal
