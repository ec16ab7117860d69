#pragma once
// The event log: CP1251 lines ending in CR LF, gathered in one large buffer and
// written out only by Flush, which the tick driver calls at the end of every
// tick: a reader following the file sees whole ticks, and a tick costs one
// system call or so. Bytes that cannot be written stay in the buffer and go
// first on the next attempt, so a failing disk never loses a line.
//
// A headless run also lets a thread of the log's own do the writing, so that
// the next tick is computed while the kernel copies this one's megabytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
  // From now on Flush hands the pending bytes to the log's writing thread and
  // returns at once; a failed write is reported by the next Flush, or by
  // Close, which waits for the thread and writes what is left itself.
  // Until the log is closed or given another file.
  void WriteInBackground();
  const std::string& Path() const { return path_; }

  // A busy tick appends a few hundred thousand pieces, so appending is a bounds
  // check and a copy; the literal pieces have constant sizes, which the
  // compiler turns into plain moves.
  EventLog& Put(std::string_view bytes) {
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
    size_ += bytes.size();
    return *this;
  }
  EventLog& Put(const StateName& name) {
    // Copies the whole fixed array, one move instead of a call for up to five
    // bytes, and keeps only the name's own bytes.
    std::memcpy(Reserve(StateName::kCapacity), name.bytes, StateName::kCapacity);
    size_ += name.size;
    return *this;
  }
  EventLog& Put(int64_t value);
  void EndLine() {
    std::memcpy(Reserve(2), "\r\n", 2);
    size_ += 2;
    ++lines_;
  }

  // Writes out everything pending. False when something is left; then
  // LastError() names the file and the system's reason. In the background,
  // the answer is that of the previous Flush's bytes.
  bool Flush();
  bool Close();
  const std::string& LastError() const { return error_; }
  // Bytes not yet written, waiting for the writing thread first.
  std::size_t PendingBytes();
  std::uint64_t LinesWritten() const { return lines_; }

 private:
  struct Background;
  bool WriteOut();
  bool HandOver();
  void StopBackground();
  // Room for `n` more bytes at the end of the pending ones.
  char* Reserve(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return buffer_.get() + size_;
  }
  void Grow(std::size_t n);

  // Pending bytes are buffer_[0, size_). The buffer holds the busiest tick
  // seen so far (about 3 MB on 200 x 200), more only while a failing sink
  // keeps lines from leaving.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<LogSink> sink_;
  std::string path_;
  std::string error_;
  std::uint64_t lines_ = 0;
  std::unique_ptr<Background> background_;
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
