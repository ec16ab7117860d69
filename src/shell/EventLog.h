#pragma once
// The event log: CP1251 lines ending in CR LF, gathered in one large buffer and
// written out in big pieces. Bytes that cannot be written stay in the buffer
// and go first on the next attempt, so a failing disk never loses a line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "world/StateName.h"

namespace virmal {

// Where the bytes go: the log file, or a test's stand-in.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes some of the bytes; returns how many, or -errno on failure.
  virtual long Write(const char* data, std::size_t size) = 0;
  virtual void Close() {}
};

class EventLog {
 public:
  EventLog();
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Creates or empties the file, closes it and reopens it for appending.
  // On failure the log stays without a file and `error` says why.
  bool Open(const std::string& path, std::string& error);
  // Sends the lines to `sink` instead of a file (tests, fault injection).
  void UseSink(std::unique_ptr<LogSink> sink, std::string name);
  bool IsOpen() const { return sink_ != nullptr; }
  const std::string& Path() const { return path_; }

  EventLog& Put(std::string_view bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  EventLog& Put(const StateName& name) { return Put(name.View()); }
  EventLog& Put(int64_t value);
  // Ends the line; a large buffer is written out on the way.
  void EndLine();

  // Writes out everything pending. False when something is left; then
  // LastError() names the file and the system's reason.
  bool Flush();
  bool Close();
  const std::string& LastError() const { return error_; }
  std::size_t PendingBytes() const { return buffer_.size(); }
  std::uint64_t LinesWritten() const { return lines_; }

 private:
  bool WriteOut();

  std::vector<char> buffer_;
  std::unique_ptr<LogSink> sink_;
  std::string path_;
  std::string error_;
  bool failedThisRound_ = false;
  std::uint64_t lines_ = 0;
};

// Collects every byte in memory; for tests.
class MemorySink : public LogSink {
 public:
  explicit MemorySink(std::string& out) : out_(out) {}
  long Write(const char* data, std::size_t size) override {
    out_.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
};

}  // namespace virmal
