#include "log/BackgroundLogWriter.h"

#include <cerrno>
#include <pthread.h>

namespace virmal {

BackgroundLogWriter::BackgroundLogWriter(std::unique_ptr<LogSink> sink, std::string name,
                                         std::unique_ptr<LogFormatter> formatter)
    : sink_(std::move(sink)),
      name_(std::move(name)),
      unansweredTicks_(sink_->NeedsPreparing() ? kTicksWhilePreparing : 0),
      pending_(std::move(formatter)) {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "virmal-log");
    Serve();
  });
}

// Nothing here allocates but the formatter: a chunk's text that cannot be
// made for want of memory, like a write that fails, is the tick's fault,
// answered as any.
void BackgroundLogWriter::Serve() {
  try {
    sink_->Prepare();
  } catch (...) {
    // Prepare keeps its failures for the writes; one that throws all the
    // same leaves them to find it.
  }
  ChunkList done;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    waiting_ = true;
    changed_.wait(lock, [this] { return !queue_.Empty() || stopping_; });
    waiting_ = false;
    std::unique_ptr<LogChunk> chunk = queue_.Pop();
    if (!chunk) return;
    const bool endsTick = chunk->endsTick;
    busy_ = true;
    lock.unlock();
    pending_.Add(std::move(chunk));
    // A chunk whose text cannot be made now is tried again with the next one.
    int fault = pending_.Format(done);
    if (endsTick && fault == 0) fault = pending_.WriteTo(*sink_);
    lock.lock();
    while (std::unique_ptr<LogChunk> emptied = done.Pop()) spare_.Push(std::move(emptied));
    if (endsTick) faults_[ticksWritten_++ % kFaults] = fault;
    busy_ = false;
    changed_.notify_all();
  }
}

void BackgroundLogWriter::WaitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return queue_.Empty() && !busy_; });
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
