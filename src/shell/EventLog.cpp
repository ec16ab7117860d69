#include "shell/EventLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

}  // namespace

// A busy 200 x 200 tick fits without growing; pages that are never written
// take no memory.
constexpr std::size_t kFirstCapacity = std::size_t{4} << 20;

EventLog::EventLog() : buffer_(new char[kFirstCapacity]), capacity_(kFirstCapacity) {}

EventLog::~EventLog() { Close(); }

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
  std::size_t done = 0;
  bool ok = true;
  while (done < size_) {
    const long n = sink_->Write(buffer_.get() + done, size_ - done);
    if (n < 0) {
      error_ = Describe(path_, static_cast<int>(-n));
      ok = false;
      break;
    }
    if (n == 0) {
      error_ = Describe(path_, EIO);
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // What the sink refused moves to the front and goes first next time.
  std::memmove(buffer_.get(), buffer_.get() + done, size_ - done);
  size_ -= done;
  return ok;
}

bool EventLog::Flush() {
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
    ok = Flush();
    sink_->Close();
    sink_.reset();
  }
  return ok;
}

}  // namespace virmal
