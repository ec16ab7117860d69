#include "shell/EventLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace virmal {
namespace {

// "00" to "99": the digits of a number go two at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int k = 0; k < 100; ++k) {
    pairs[2 * k] = static_cast<char>('0' + k / 10);
    pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

class FileSink : public LogSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() override { Close(); }
  long Write(const char* data, std::size_t size) override {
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
  int fd_;
};

std::string Describe(const std::string& path, int err) {
  return "event log " + path + ": " + std::strerror(err);
}

// Writes out[0, size) to the sink; returns how much went, and names the fault in `error`.
std::size_t WriteAll(LogSink& sink, const std::string& path, const char* out, std::size_t size, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    const long n = sink.Write(out + done, size - done);
    if (n <= 0) {
      error = Describe(path, n < 0 ? static_cast<int>(-n) : EIO);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

// The writing thread and the bytes it owns. Only one batch is in flight: a
// Flush waits for the last one, so memory stays at two busy ticks.
struct EventLog::Background {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool busy = false;
  bool stopping = false;
  std::unique_ptr<char[]> out;  // out[0, outSize): bytes handed over, not yet written
  std::size_t outSize = 0;
  std::size_t outCapacity = 0;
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
      std::string fault;
      const std::size_t done = WriteAll(sink, path, out.get(), outSize, fault);
      // What the sink refused moves to the front and goes first next time.
      std::memmove(out.get(), out.get() + done, outSize - done);
      lock.lock();
      outSize -= done;
      error = std::move(fault);
      busy = false;
      changed.notify_all();
    }
  }
};

// A busy 200 x 200 tick fits without growing; pages that are never written
// take no memory.
constexpr std::size_t kFirstCapacity = std::size_t{4} << 20;

EventLog::EventLog() : buffer_(new char[kFirstCapacity]), capacity_(kFirstCapacity) {}

EventLog::~EventLog() { Close(); }

void EventLog::WriteInBackground() {
  if (!sink_ || background_) return;
  background_ = std::make_unique<Background>();
  background_->out.reset(new char[capacity_]);
  background_->outCapacity = capacity_;
  Background* bg = background_.get();
  LogSink* sink = sink_.get();
  const std::string* path = &path_;
  bg->thread = std::thread([bg, sink, path] { bg->Serve(*sink, *path); });
}

// Waits for the last batch, then hands over everything pending as the next.
// True when the last batch was written whole.
bool EventLog::HandOver() {
  Background& bg = *background_;
  std::unique_lock<std::mutex> lock(bg.mutex);
  bg.WaitIdle(lock);
  const bool lastWritten = bg.error.empty();
  error_ = bg.error;
  if (size_ == 0 && bg.outSize == 0) return lastWritten;
  if (bg.outSize == 0) {
    // The usual case: the buffers change places, nothing is copied.
    std::swap(buffer_, bg.out);
    std::swap(capacity_, bg.outCapacity);
    bg.outSize = size_;
  } else {
    // Behind bytes a failing write left: they must go first.
    if (bg.outCapacity - bg.outSize < size_) {
      const std::size_t capacity = std::max(2 * bg.outCapacity, bg.outSize + size_);
      std::unique_ptr<char[]> bigger(new char[capacity]);
      std::memcpy(bigger.get(), bg.out.get(), bg.outSize);
      bg.out = std::move(bigger);
      bg.outCapacity = capacity;
    }
    std::memcpy(bg.out.get() + bg.outSize, buffer_.get(), size_);
    bg.outSize += size_;
  }
  size_ = 0;
  bg.busy = true;
  bg.changed.notify_all();
  return lastWritten;
}

// Ends the writing thread and takes its unwritten bytes back, ahead of ours.
void EventLog::StopBackground() {
  if (!background_) return;
  Background& bg = *background_;
  {
    std::unique_lock<std::mutex> lock(bg.mutex);
    bg.WaitIdle(lock);
    bg.stopping = true;
    bg.changed.notify_all();
  }
  bg.thread.join();
  if (!bg.error.empty()) error_ = bg.error;
  if (bg.outSize > 0) {
    const std::size_t capacity = std::max(capacity_, bg.outSize + size_);
    std::unique_ptr<char[]> joined(new char[capacity]);
    std::memcpy(joined.get(), bg.out.get(), bg.outSize);
    std::memcpy(joined.get() + bg.outSize, buffer_.get(), size_);
    buffer_ = std::move(joined);
    capacity_ = capacity;
    size_ += bg.outSize;
  }
  background_.reset();
}

std::size_t EventLog::PendingBytes() {
  if (!background_) return size_;
  std::unique_lock<std::mutex> lock(background_->mutex);
  background_->WaitIdle(lock);
  return size_ + background_->outSize;
}

bool EventLog::Open(const std::string& path, std::string& error) {
  Close();
  path_ = path;
  // Empty the file first, then keep it open for appending only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::close(fd) != 0) {
    error = error_ = Describe(path, errno);
    return false;
  }
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    error = error_ = Describe(path, errno);
    return false;
  }
  sink_ = std::make_unique<FileSink>(fd);
  error_.clear();
  return true;
}

void EventLog::UseSink(std::unique_ptr<LogSink> sink, std::string name) {
  Close();
  sink_ = std::move(sink);
  path_ = std::move(name);
  error_.clear();
}

void EventLog::Grow(std::size_t n) {
  const std::size_t capacity = std::max(2 * capacity_, size_ + n);
  std::unique_ptr<char[]> bigger(new char[capacity]);
  std::memcpy(bigger.get(), buffer_.get(), size_);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

EventLog& EventLog::Put(int64_t value) {
  // Work on the magnitude as unsigned so that the most negative value is safe.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The text ends at kEnd of a scratch array, last digits first; then a
  // fixed-size copy moves it, which is two vector moves instead of a call.
  constexpr std::size_t kMaxLength = 20;  // "-9223372036854775808"
  constexpr std::size_t kEnd = kMaxLength;
  char scratch[kEnd + kMaxLength] = {};
  char* const end = scratch + kEnd;
  char* p = end;
  while (magnitude >= 100) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * (magnitude % 100)], 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs[2 * magnitude], 2);
  } else {
    *--p = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--p = '-';
  std::memcpy(Reserve(kMaxLength), p, kMaxLength);
  size_ += static_cast<std::size_t>(end - p);
  return *this;
}

bool EventLog::WriteOut() {
  if (!sink_) {
    // A log that could not be prepared was reported when it failed; the run
    // goes on without one rather than report the same fault every tick.
    size_ = 0;
    return true;
  }
  std::string fault;
  const std::size_t done = WriteAll(*sink_, path_, buffer_.get(), size_, fault);
  // What the sink refused moves to the front and goes first next time.
  std::memmove(buffer_.get(), buffer_.get() + done, size_ - done);
  size_ -= done;
  if (fault.empty()) return true;
  error_ = std::move(fault);
  return false;
}

bool EventLog::Flush() {
  if (background_) return HandOver();
  if (size_ == 0) return true;
  if (WriteOut()) {
    error_.clear();
    return true;
  }
  return false;
}

bool EventLog::Close() {
  bool ok = true;
  if (sink_) {
    // Whatever the thread could not write is tried once more here.
    StopBackground();
    ok = Flush();
    sink_->Close();
    sink_.reset();
  }
  return ok;
}

}  // namespace virmal
