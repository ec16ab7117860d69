#include "shell/EventLog.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace virmal {
namespace {

class FileSink : public LogSink {
 public:
  FileSink(int fd, bool emptyFirst) : fd_(fd), emptyFirst_(emptyFirst) {}
  ~FileSink() override { Close(); }
  void Prepare() override { Empty(); }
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
      } else if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) {
        emptyError_ = errno;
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

// The log's thread and what it owns. Only one batch is in flight: a Flush
// waits for the last one, so memory stays at two busy ticks.
struct EventLog::Background {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool busy = false;
  bool stopping = false;
  LogBatch batch;   // handed over, to be made into text
  ByteBuffer text;  // made, not yet written: what a failed write left goes first
  std::string error;  // the last batch's fault, empty when it all went

  void WaitIdle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [this] { return !busy; });
  }

  void Serve(LogSink& sink, const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return busy || stopping; });
      if (!busy) return;
      lock.unlock();
      FormatBatch(batch, text);
      batch.count = 0;
      batch.text.clear();
      std::string fault;
      WriteAll(sink, path, text, fault);
      lock.lock();
      error = std::move(fault);
      busy = false;
      changed.notify_all();
    }
  }
};

EventLog::EventLog() = default;

EventLog::~EventLog() { Close(); }

EventLog& EventLog::Put(std::string_view bytes) {
  LogRecord& r = batch_.Add(kText);
  r.x = static_cast<int32_t>(batch_.text.size());
  r.y = static_cast<int32_t>(bytes.size());
  batch_.text.append(bytes);
  return *this;
}

void EventLog::WriteInBackground() {
  if (!sink_ || background_) return;
  background_ = std::make_unique<Background>();
  // Text a failed write left behind goes first, so the thread takes it.
  std::swap(background_->text, text_);
  Background* bg = background_.get();
  LogSink* sink = sink_.get();
  const std::string* path = &path_;
  bg->thread = std::thread([bg, sink, path] {
    pthread_setname_np(pthread_self(), "virmal-log");
    sink->Prepare();
    bg->Serve(*sink, *path);
  });
}

// Waits for the last batch, then hands over the lines recorded since.
// True when the last batch was written whole.
bool EventLog::HandOver() {
  Background& bg = *background_;
  std::unique_lock<std::mutex> lock(bg.mutex);
  if (bg.busy) {
    // The thread is still on the last batch (the busy first ticks log twice
    // as much): make this one's text meanwhile rather than wait idle.
    lock.unlock();
    FormatBatch(batch_, text_);
    batch_.count = 0;
    batch_.text.clear();
    lock.lock();
  }
  bg.WaitIdle(lock);
  const bool lastWritten = bg.error.empty();
  error_ = bg.error;
  if (batch_.count == 0 && text_.size == 0 && bg.text.size == 0) return lastWritten;
  // The batches change places; nothing is copied.
  std::swap(batch_, bg.batch);
  if (text_.size > 0) {
    // Text made here goes after what the thread could not write before.
    if (bg.text.size == 0) {
      std::swap(bg.text, text_);
    } else {
      bg.text.Append(text_);
      text_.size = 0;
    }
  }
  bg.busy = true;
  bg.changed.notify_all();
  return lastWritten;
}

// Ends the log's thread and takes back the text it could not write, ahead of
// ours. False when its last batch failed.
bool EventLog::StopBackground() {
  if (!background_) return true;
  Background& bg = *background_;
  {
    std::unique_lock<std::mutex> lock(bg.mutex);
    bg.WaitIdle(lock);
    bg.stopping = true;
    bg.changed.notify_all();
  }
  bg.thread.join();
  const bool lastWritten = bg.error.empty();
  if (!lastWritten) error_ = bg.error;
  if (bg.text.size > 0) {
    bg.text.Append(text_);
    std::swap(text_, bg.text);
  }
  background_.reset();
  return lastWritten;
}

std::size_t EventLog::PendingBytes() {
  std::size_t pending = text_.size + batch_.count * sizeof(LogRecord);
  if (!background_) return pending;
  std::unique_lock<std::mutex> lock(background_->mutex);
  background_->WaitIdle(lock);
  return pending + background_->text.size;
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
  sink_ = std::make_unique<FileSink>(fd, !emptyNow);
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
