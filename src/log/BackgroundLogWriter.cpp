#include "log/BackgroundLogWriter.h"

#include <cerrno>
#include <pthread.h>
#include <system_error>

namespace virmal {

BackgroundLogWriter::BackgroundLogWriter(std::unique_ptr<LogSink> sink, std::string name,
                                         std::unique_ptr<LogFormatter> formatter, int spareThreads)
    : sink_(std::move(sink)),
      name_(std::move(name)),
      unansweredTicks_(sink_->NeedsPreparing() ? kTicksWhilePreparing : 0),
      pending_(std::move(formatter)),
      spareThreads_(spareThreads) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "virmal-log");
    Serve();
  });
}

void BackgroundLogWriter::StartPreparing(bool ownThread) {
  const auto prepare = [this] {
    try {
      sink_->Prepare();
    } catch (...) {
      // Prepare keeps its failures for the writes; one that throws all the
      // same leaves them to find it.
    }
  };
  if (ownThread) {
    std::lock_guard<std::mutex> lock(mutex_);
    preparing_ = true;
    try {
      preparer_ = std::thread([this, prepare] {
        pthread_setname_np(pthread_self(), "virmal-empty");
        prepare();
        std::lock_guard<std::mutex> done(mutex_);
        preparing_ = false;
        changed_.notify_all();
      });
      return;
    } catch (const std::system_error&) {
      preparing_ = false;  // no thread to be had: prepared here after all
    }
  }
  prepare();
}

// Nothing here allocates but the formatter: a chunk's text that cannot be
// made for want of memory, like a write that fails, is the tick's fault,
// answered as any. Only this thread changes ticksMade_ and ticksWritten_,
// so it reads them without the lock.
void BackgroundLogWriter::Serve() {
  StartPreparing(unansweredTicks_ > 0 && spareThreads_ > 0);
  ChunkList done;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    waiting_ = true;
    changed_.wait(lock, [this] { return !queue_.Empty() || stopping_ || WriteDue(); });
    waiting_ = false;
    std::unique_ptr<LogChunk> chunk = queue_.Pop();
    if (!chunk && !WriteDue()) break;
    const bool endsTick = chunk && chunk->endsTick;
    const bool ready = !preparing_;
    busy_ = true;
    lock.unlock();
    if (ready && preparer_.joinable()) preparer_.join();
    int fault = 0;
    if (chunk) {
      pending_.Add(std::move(chunk));
      // A chunk whose text cannot be made now is tried again with the next one.
      fault = pending_.Format(done);
    }
    // Once the sink is ready, every tick made goes: this one, or those made
    // while the sink was prepared. A tick's text that is not whole waits.
    const bool settle = ready && ticksMade_ + (endsTick ? 1 : 0) > ticksWritten_;
    const int written = settle && fault == 0 ? pending_.WriteWholeTicks(*sink_) : fault;
    lock.lock();
    while (std::unique_ptr<LogChunk> emptied = done.Pop()) spare_.Push(std::move(emptied));
    if (endsTick) faults_[ticksMade_++ % kFaults] = fault;
    if (settle) {
      for (; ticksWritten_ < ticksMade_; ++ticksWritten_) {
        int& tickFault = faults_[ticksWritten_ % kFaults];
        if (tickFault == 0) tickFault = written;
      }
    }
    busy_ = false;
    changed_.notify_all();
  }
  lock.unlock();
  if (preparer_.joinable()) preparer_.join();
}

void BackgroundLogWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return queue_.Empty() && !busy_ && !preparing_ && ticksMade_ == ticksWritten_; });
}

bool BackgroundLogWriter::Answer(int err) {
  if (err == 0) {
    error_.clear();
    return true;
  }
  error_ = DescribeLogFault(name_, err);
  return false;
}

bool BackgroundLogWriter::Take(LogBatch& batch, bool endsTick) {
  if (closed_) {
    batch.Clear();
    return endsTick ? Answer(EBADF) : true;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // A tick's end goes even without a line: it is what the thread counts.
  if (batch.count > 0 || endsTick) {
    std::unique_ptr<LogChunk> chunk = spare_.Wrap(batch, endsTick);
    queue_.Push(std::move(chunk));
    if (endsTick) ++ticksShipped_;
    if (waiting_) changed_.notify_all();
  }
  if (!endsTick) return true;
  if (ticksShipped_ <= unansweredTicks_) return Answer(0);
  const uint64_t previous = ticksShipped_ - 1;  // ticks before this one
  changed_.wait(lock, [&] { return ticksWritten_ >= previous; });
  int fault = 0;
  for (; ticksAnswered_ < previous; ++ticksAnswered_) {
    if (fault == 0) fault = faults_[ticksAnswered_ % kFaults];
  }
  return Answer(fault);
}

std::size_t BackgroundLogWriter::PendingBytes() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!closed_) WaitIdle(lock);
  return pending_.Bytes();
}

// The last tick's write, which no Take answered, and then what is left:
// the text a failed write left, and the chunks after the last tick's end.
// A failure of the last attempt is named first.
bool BackgroundLogWriter::Close() {
  if (closed_) return error_.empty();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitIdle(lock);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
  closed_ = true;
  int last = 0;
  for (; ticksAnswered_ < ticksWritten_; ++ticksAnswered_) {
    if (last == 0) last = faults_[ticksAnswered_ % kFaults];
  }
  ChunkList done;
  const int formatted = pending_.Format(done);
  const int finished = pending_.Finish();
  const int written = pending_.WriteTo(*sink_);
  const int released = sink_->Close();
  for (const int err : {formatted, finished, written, released, last}) {
    if (err != 0) return Answer(err);
  }
  return Answer(0);
}

}  // namespace virmal
