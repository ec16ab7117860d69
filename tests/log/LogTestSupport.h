#pragma once
// Pieces the tests of the log's writers share: batches of plain lines, a
// private directory, and sinks and formatters that fail on cue.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

#include "log/LogFormatter.h"
#include "log/LogRecord.h"
#include "log/LogSink.h"

namespace virmal::testing {

// One line of free text, as EventLog records it.
inline void AddLine(LogBatch& batch, std::string_view text) {
  LogRecord& r = batch.Add(LogRecord::kText);
  r.x = static_cast<int32_t>(batch.text.size());
  r.y = static_cast<int32_t>(text.size());
  batch.text.append(text);
  batch.Add(LogRecord::kEndLine);
}

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("virmal-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Fails a given number of calls with a given error, then accepts at most
// `chunk` bytes per call; with `failAfter`, takes that many bytes in all
// before its first failure, so that a write breaks off in the middle.
class FlakySink : public LogSink {
 public:
  FlakySink(std::string& out, int failures, int err, std::size_t chunk = SIZE_MAX, std::size_t failAfter = 0)
      : out_(out), failures_(failures), err_(err), chunk_(chunk), failAfter_(failAfter) {}
  long Write(const char* data, std::size_t size) override {
    ++calls;
    if (failures_ > 0 && out_.size() >= failAfter_) {
      --failures_;
      ++failed;
      return -err_;
    }
    std::size_t n = std::min(size, chunk_);
    if (failures_ > 0) n = std::min(n, failAfter_ - out_.size());
    out_.append(data, n);
    return static_cast<long>(n);
  }
  int calls = 0;
  int failed = 0;  // calls answered with an error

 private:
  std::string& out_;
  int failures_;
  int err_;
  std::size_t chunk_;
  std::size_t failAfter_;
};

struct FaultRow {
  const char* label;
  int failures;
  int err;
  std::size_t chunk;
  std::size_t failAfter;
};

inline void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.label; }

// The faults both writers are put through. A sink fails at most once per
// tick's write, so tick k's write fails exactly when k < failures.
inline constexpr FaultRow kFaultRows[] = {
    {"NoFault", 0, ENOSPC, SIZE_MAX, 0},        {"FullOnce", 1, ENOSPC, SIZE_MAX, 0},
    {"IoErrorThrice", 3, EIO, SIZE_MAX, 0},     {"ShortWrites", 0, EIO, 7, 0},
    {"BreaksOffMidLine", 2, ENOSPC, SIZE_MAX, 13}, {"ShortWritesThenFull", 2, EFBIG, 5, 31},
};

// Refuses every write.
class DeadSink : public LogSink {
 public:
  explicit DeadSink(int err) : err_(err) {}
  long Write(const char*, std::size_t) override { return -err_; }

 private:
  int err_;
};

// Hands the writes on to a sink the test owns, so that its counts outlive
// the writer.
class Borrowed : public LogSink {
 public:
  explicit Borrowed(LogSink& sink) : sink_(sink) {}
  long Write(const char* data, std::size_t size) override { return sink_.Write(data, size); }

 private:
  LogSink& sink_;
};

// The designed text, except that the calls `fail` says throw std::bad_alloc
// instead, as when the text buffer cannot grow. Counts its calls and the
// tick ends it was told of; the counts live with the test.
struct FormatterLog {
  int calls = 0;
  int tickEnds = 0;
  int finishes = 0;
};

template <typename Fail>
class FailingFormatter : public LogFormatter {
 public:
  FailingFormatter(FormatterLog& log, Fail fail) : log_(log), fail_(fail) {}
  void Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) override {
    const int call = log_.calls++;
    // Part of the text first, as when the buffer fills in the middle.
    FormatBatch(batch, out);
    if (fail_(call)) throw std::bad_alloc();
    log_.tickEnds += endsTick;
  }
  void Finish(ByteBuffer& out) override {
    ++log_.finishes;
    std::memcpy(out.Reserve(4), "end.", 4);
    out.size += 4;
  }

 private:
  FormatterLog& log_;
  Fail fail_;
};

template <typename Fail>
std::unique_ptr<LogFormatter> MakeFailingFormatter(FormatterLog& log, Fail fail) {
  return std::make_unique<FailingFormatter<Fail>>(log, fail);
}

// Hands out given bytes, one piece a call, in place of the designed text; throws on "!".
class PiecesFormatter : public LogFormatter {
 public:
  explicit PiecesFormatter(std::deque<std::string>& pieces) : pieces_(pieces) {}
  void Format(const LogBatch&, bool, ByteBuffer& out) override {
    if (pieces_.front() == "!") {
      pieces_.pop_front();
      throw std::bad_alloc();
    }
    const std::string& p = pieces_.front();
    if (!p.empty()) std::memcpy(out.Reserve(p.size()), p.data(), p.size());
    out.size += p.size();
    pieces_.pop_front();
  }

 private:
  std::deque<std::string>& pieces_;
};

}  // namespace virmal::testing
