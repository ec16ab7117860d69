#include "shell/EventLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace virmal {
namespace {

// Large enough that a busy 200 x 200 tick costs only a few system calls.
constexpr std::size_t kWriteThreshold = 1u << 20;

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

EventLog::EventLog() { buffer_.reserve(kWriteThreshold + 4096); }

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

EventLog& EventLog::Put(int64_t value) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // Work on the magnitude as unsigned so that the most negative value is safe.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  buffer_.insert(buffer_.end(), p, end);
  return *this;
}

void EventLog::EndLine() {
  buffer_.push_back('\r');
  buffer_.push_back('\n');
  ++lines_;
  // Once a write has failed, wait for the next Flush rather than retry per line.
  if (buffer_.size() >= kWriteThreshold && !failedThisRound_) WriteOut();
}

bool EventLog::WriteOut() {
  if (!sink_) {
    // A log that could not be prepared was reported when it failed; the run
    // goes on without one rather than report the same fault every tick.
    buffer_.clear();
    return true;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < buffer_.size()) {
    const long n = sink_->Write(buffer_.data() + done, buffer_.size() - done);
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
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(done));
  failedThisRound_ = !ok;
  return ok;
}

bool EventLog::Flush() {
  failedThisRound_ = false;
  if (buffer_.empty()) return true;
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
