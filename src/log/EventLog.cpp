#include "log/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace virmal {
namespace {

// Empties a regular file through a descriptor of its own, closed at once;
// 0, or why it failed. ext4 takes a file emptied and then written for one
// being replaced, and writes it out when a descriptor of it is next closed
// (auto_da_alloc): closing the log after a run spent 4 ms submitting its
// 70 MB. Closing the emptying descriptor at once, with nothing yet written,
// settles that, and the log goes out with the rest of the page cache.
int EmptyFile(int fd) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  const int own = ::open(self, O_WRONLY | O_CLOEXEC);
  if (own < 0) return ::ftruncate(fd, 0) == 0 ? 0 : errno;  // no /proc: emptied all the same
  const int err = ::ftruncate(own, 0) == 0 ? 0 : errno;
  ::close(own);
  return err;
}

class FileSink : public LogSink {
 public:
  FileSink(int fd, bool emptyFirst) : fd_(fd), emptyFirst_(emptyFirst) {}
  ~FileSink() override { Close(); }
  void Prepare() override { Empty(); }
  bool NeedsPreparing() const override { return emptyFirst_; }
  long Write(const char* data, std::size_t size) override {
    if (const int err = Empty(); err != 0) return -err;
    for (;;) {
      const ssize_t n = ::write(fd_, data, size);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -errno;
    }
  }
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Empties the file once, as O_TRUNC would have: only a regular file, since
  // O_TRUNC leaves devices and pipes alone. 0, or why it failed.
  int Empty() {
    if (emptyFirst_) {
      emptyFirst_ = false;
      struct stat st {};
      if (::fstat(fd_, &st) != 0) {
        emptyError_ = errno;
      } else if (S_ISREG(st.st_mode)) {
        emptyError_ = EmptyFile(fd_);
      }
    }
    return emptyError_;
  }

  int fd_;
  bool emptyFirst_;
  int emptyError_ = 0;
};

std::string Describe(const std::string& path, int err) {
  return "event log " + path + ": " + std::strerror(err);
}

// Writes the buffer to the sink; what the sink refuses stays in it, in front.
// Names the fault in `error`, which stays empty when everything went.
void WriteAll(LogSink& sink, const std::string& path, ByteBuffer& out, std::string& error) {
  std::size_t done = 0;
  error.clear();
  while (done < out.size) {
    const long n = sink.Write(out.data.get() + done, out.size - done);
    if (n <= 0) {
      error = Describe(path, n < 0 ? static_cast<int>(-n) : EIO);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  out.Consume(done);
}

// A busy 200 x 200 tick fits without growing; pages that are never written
// take no memory.
constexpr std::size_t kFirstTextCapacity = std::size_t{4} << 20;
// The text a chunk makes fits in what is left of the first buffer.
constexpr std::size_t kTextWhileEmptying = kFirstTextCapacity - (std::size_t{1} << 20);
constexpr std::size_t kFirstRecords = std::size_t{1} << 17;  // a busy 200 x 200 tick, untouched pages cost nothing

}  // namespace

void LogBatch::Grow() {
  const std::size_t bigger = std::max<std::size_t>(2 * capacity, kFirstRecords);
  std::unique_ptr<LogRecord[]> grown(new LogRecord[bigger]);
  if (count > 0) std::memcpy(grown.get(), records.get(), count * sizeof(LogRecord));
  records = std::move(grown);
  capacity = bigger;
}

void ByteBuffer::Grow(std::size_t n) {
  const std::size_t bigger = std::max({2 * capacity, size + n, kFirstTextCapacity});
  std::unique_ptr<char[]> grown(new char[bigger]);
  if (size > 0) std::memcpy(grown.get(), data.get(), size);
  data = std::move(grown);
  capacity = bigger;
}

void ByteBuffer::Consume(std::size_t n) {
  std::memmove(data.get(), data.get() + n, size - n);
  size -= n;
}

// The log's thread and what it owns. The lines of a tick reach it in chunks
// while the tick runs, so that their text is made meanwhile, and the text is
// written when the tick's last chunk comes with Flush. A Flush waits for the
// previous tick's write, so memory stays at two busy ticks, and a failed
// write is always reported by the Flush of the tick after.
struct EventLog::Background {
  struct Chunk {
    LogBatch batch;
    bool endsTick;
  };
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Chunk> queue;      // handed over, to be made into text
  std::vector<LogBatch> spare;  // emptied, for the next chunks
  bool busy = false;            // the thread holds a chunk
  bool waiting = false;         // the thread sleeps for a chunk
  bool stopping = false;
  ByteBuffer text;  // made, not yet written: what a failed write left goes first
  std::deque<std::string> faults;  // per tick written and not yet reported; empty when it all went
  uint64_t ticksWritten = 0;
  bool emptying = false;  // the old log is still being emptied
  uint64_t ticksShipped = 0;
  bool catchingUp = false;  // ticks that waited for it are still to be written

  // Whether a Flush may go on without the previous tick's write: only until
  // the thread has caught up with the ticks that waited for the emptying.
  // Writing them takes longer than a tick, and the ticks handed over
  // meanwhile join them, so the thread is behind until it finds nothing more
  // to write; were the calling thread to wait as soon as the first of them
  // were written, it would wait for all the others at once.
  bool Behind() const { return emptying || catchingUp; }

  bool Idle() const { return queue.empty() && !busy; }

  void Serve(LogSink& sink, const std::string& path) {
    // Emptying a long old log can take longer than the first ticks; their
    // text is made meanwhile, and only the first write waits for it.
    std::thread preparing([this, &sink] {
      sink.Prepare();
      std::lock_guard<std::mutex> lock(mutex);
      if (emptying) {
        emptying = false;
        catchingUp = ticksWritten < ticksShipped;
      }
      changed.notify_all();
    });
    auto prepared = [&preparing] {
      if (preparing.joinable()) preparing.join();
    };
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      waiting = true;
      // While the old log is emptied, the lines wait as records once a
      // bufferful of text is made: records take less room than their text.
      changed.wait(lock, [this] {
        return (!queue.empty() && !(emptying && text.size > kTextWhileEmptying)) || stopping;
      });
      waiting = false;
      if (queue.empty()) {
        lock.unlock();  // the helper takes the lock as it ends
        prepared();
        return;
      }
      Chunk chunk = std::move(queue.front());
      queue.pop_front();
      busy = true;
      lock.unlock();
      FormatBatch(chunk.batch, text);
      chunk.batch.count = 0;
      chunk.batch.text.clear();
      std::string fault;
      if (chunk.endsTick) {
        prepared();
        WriteAll(sink, path, text, fault);
      }
      lock.lock();
      spare.push_back(std::move(chunk.batch));
      if (chunk.endsTick) {
        faults.push_back(std::move(fault));
        ++ticksWritten;
        if (ticksWritten == ticksShipped) catchingUp = false;
      }
      busy = false;
      changed.notify_all();
    }
  }
};

// Records per chunk: small enough to stay in the cache between ticks, large
// enough that handing one over is rare.
constexpr std::size_t kChunkRecords = 4096;

EventLog::EventLog() = default;

EventLog::~EventLog() { Close(); }

void EventLog::MakeRoom() {
  if (background_) {
    Ship(false);
  } else {
    batch_.Grow();
  }
}

// Hands the lines recorded so far to the log's thread and starts an empty chunk.
void EventLog::Ship(bool endsTick) {
  Background& bg = *background_;
  LogBatch next;
  {
    std::lock_guard<std::mutex> lock(bg.mutex);
    if (!bg.spare.empty()) {
      next = std::move(bg.spare.back());
      bg.spare.pop_back();
    }
  }
  if (next.capacity == 0) {
    next.records.reset(new LogRecord[kChunkRecords]);
    next.capacity = kChunkRecords;
  }
  std::swap(next, batch_);
  if (!endsTick && next.count == 0 && next.capacity == 0) return;  // the first, never filled
  std::lock_guard<std::mutex> lock(bg.mutex);
  bg.queue.push_back({std::move(next), endsTick});
  if (endsTick) ++bg.ticksShipped;
  if (bg.waiting) bg.changed.notify_all();
}

EventLog& EventLog::Put(std::string_view bytes) {
  LogRecord& r = Next(kText);
  r.x = static_cast<int32_t>(batch_.text.size());
  r.y = static_cast<int32_t>(bytes.size());
  batch_.text.append(bytes);
  return *this;
}

void EventLog::WriteInBackground() {
  if (!sink_ || background_) return;
  background_ = std::make_unique<Background>();
  background_->emptying = sink_->NeedsPreparing();
  // Text a failed write left behind goes first, so the thread takes it.
  std::swap(background_->text, text_);
  // Lines recorded so far go in the first chunk; the chunks that follow are
  // of one size.
  Background* bg = background_.get();
  LogSink* sink = sink_.get();
  const std::string* path = &path_;
  bg->thread = std::thread([bg, sink, path] {
    pthread_setname_np(pthread_self(), "virmal-log");
    bg->Serve(*sink, *path);
  });
}

// While an old log is being emptied, and until the thread has caught up with
// the ticks that waited for it, this many ticks may wait to be written: some
// 20 ms of busy 200 x 200 ticks, in at most 13 MB.
constexpr uint64_t kTicksWaitingForEmptying = 10;

// Hands over the tick's last chunk and waits for the previous tick's write,
// so that a failed write is always reported by the Flush of the tick after.
// Only while an old log is still being emptied, which no write can fail
// before, and until the ticks that waited for it are written, do a few ticks
// go on without waiting; their writes are reported by the first Flush that
// finds them done. True when every write reported went whole.
bool EventLog::HandOver() {
  Background& bg = *background_;
  Ship(true);
  std::unique_lock<std::mutex> lock(bg.mutex);
  const uint64_t previous = bg.ticksShipped - 1;
  bg.changed.wait(lock, [&] {
    return bg.ticksWritten >= previous || (bg.Behind() && previous - bg.ticksWritten <= kTicksWaitingForEmptying);
  });
  bool written = true;
  error_.clear();
  while (ticksReported_ < previous && !bg.faults.empty()) {
    std::string fault = std::move(bg.faults.front());
    bg.faults.pop_front();
    ++ticksReported_;
    if (written && !fault.empty()) {
      written = false;
      error_ = std::move(fault);
    }
  }
  return written;
}

// Ends the log's thread and takes back the text it could not write, ahead of
// ours. False when its last tick failed.
bool EventLog::StopBackground() {
  if (!background_) return true;
  Background& bg = *background_;
  {
    std::unique_lock<std::mutex> lock(bg.mutex);
    bg.changed.wait(lock, [&bg] { return bg.Idle(); });
    bg.stopping = true;
    bg.changed.notify_all();
  }
  bg.thread.join();
  // What no Flush has reported: the last tick's write, and a few more when
  // the old log was still being emptied at the end.
  bool lastWritten = true;
  for (std::string& fault : bg.faults) {
    if (!fault.empty()) {
      lastWritten = false;
      error_ = std::move(fault);
    }
  }
  if (bg.text.size > 0) {
    bg.text.Append(text_);
    std::swap(text_, bg.text);
  }
  background_.reset();
  ticksReported_ = 0;
  return lastWritten;
}

std::size_t EventLog::PendingBytes() {
  std::size_t pending = text_.size + batch_.count * sizeof(LogRecord);
  if (!background_) return pending;
  Background& bg = *background_;
  std::unique_lock<std::mutex> lock(bg.mutex);
  bg.changed.wait(lock, [&bg] { return bg.Idle(); });
  return pending + bg.text.size;
}

bool EventLog::Open(const std::string& path, std::string& error, Emptying emptying) {
  Close();
  path_ = path;
  // Empty the file first, then keep it open for appending only.
  const bool emptyNow = emptying == kEmptyNow;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (emptyNow ? O_TRUNC : 0) | O_CLOEXEC, 0644);
  if (fd < 0 || ::close(fd) != 0) {
    error = error_ = Describe(path, errno);
    return false;
  }
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    error = error_ = Describe(path, errno);
    return false;
  }
  // Only a regular file with something in it has anything to empty.
  struct stat st {};
  const bool emptyLater = !emptyNow && (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size > 0));
  sink_ = std::make_unique<FileSink>(fd, emptyLater);
  error_.clear();
  return true;
}

void EventLog::UseSink(std::unique_ptr<LogSink> sink, std::string name) {
  Close();
  sink_ = std::move(sink);
  path_ = std::move(name);
  error_.clear();
}

bool EventLog::WriteOut() {
  if (!sink_) {
    // A log that could not be prepared was reported when it failed; the run
    // goes on without one rather than report the same fault every tick.
    batch_.count = 0;
    batch_.text.clear();
    text_.size = 0;
    return true;
  }
  FormatBatch(batch_, text_);
  batch_.count = 0;
  batch_.text.clear();
  std::string fault;
  WriteAll(*sink_, path_, text_, fault);
  if (fault.empty()) return true;
  error_ = std::move(fault);
  return false;
}

bool EventLog::Flush() {
  if (background_) return HandOver();
  if (batch_.count == 0 && text_.size == 0) return true;
  if (WriteOut()) {
    error_.clear();
    return true;
  }
  return false;
}

bool EventLog::Close() {
  bool ok = true;
  if (sink_) {
    // Whatever the thread could not write is tried once more here; a failed
    // last batch is reported all the same, as a failed Flush would have been.
    const bool lastWritten = StopBackground();
    const std::string lastError = error_;
    ok = Flush();
    if (!lastWritten) {
      ok = false;
      if (error_.empty()) error_ = lastError;
    }
    sink_->Close();
    sink_.reset();
  }
  return ok;
}

}  // namespace virmal
