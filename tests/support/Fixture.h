#pragma once
// Small hand-made worlds and a log that collects its lines in memory.
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/EventLog.h"
#include "log/LogSink.h"
#include "view/MapCanvas.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal::testing {

// An N x M world of one-city states named after their position ("a11", "a12", ...),
// each its own capital with Size 1, every other field 0 except rates of 1.
std::unique_ptr<World> MakeWorld(int32_t n, int32_t m);
// An N x M world as a run starts it, drawn from `rng`, with square cells of `cell` pixels.
std::unique_ptr<World> GeneratedWorld(int32_t n, int32_t m, Rng& rng, int32_t cell = 10);

// UTF-8 text as CP1251 bytes, for writing expected log lines readably.
std::string Cp1251(std::string_view utf8);
StateName NameOf(std::string_view utf8);

// A whole file's bytes ("" when it cannot be read).
std::string Slurp(const std::string& path);
// The reference runs in tests/golden/data, found from their folders: each
// folder that holds a log, in name order.
std::vector<std::string> GoldenRuns();
// Every dump in those folders, as "folder/name.dump", in name order.
std::vector<std::string> GoldenDumps();
// Bytes as lowercase hex, two digits a byte.
std::string Hex(std::string_view bytes);
// Records as they are before generation: every number 0, every name empty.
bool IsBlank(const Gostvo& city);
bool IsBlank(const Pohod& campaign);

// Collects every byte in memory.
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

// Throws the given exception from every write, as a compressor that breaks
// or a buffer that cannot grow.
class ThrowingSink : public LogSink {
 public:
  explicit ThrowingSink(std::exception_ptr error) : error_(std::move(error)) {}
  long Write(const char*, std::size_t) override { std::rethrow_exception(error_); }

 private:
  std::exception_ptr error_;
};

// Counts what the drawing and leader passes ask of a picture.
class CountingCanvas : public MapCanvas {
 public:
  void DrawCell(int32_t, int32_t, int32_t, int32_t, Rgb, bool) override { ++cells; }
  void DrawName(int32_t, int32_t, const StateName&) override { ++names; }
  void ShowStatus(std::string_view) override { ++statuses; }
  long Calls() const { return cells + names + statuses; }
  long cells = 0;
  long names = 0;
  long statuses = 0;
};

// Sends the log's lines to `sink`, written by each Flush (SyncLogWriter);
// `name` stands for the file's in messages.
void UseSink(EventLog& log, std::unique_ptr<LogSink> sink, std::string name);

// An event log whose bytes land in `Text()`.
class MemoryLog {
 public:
  MemoryLog();
  EventLog& Log() { return log_; }
  operator EventLog&() { return log_; }
  // Everything written so far, flushed first.
  const std::string& Text();
  // The lines without their CR LF, as UTF-8.
  std::vector<std::string> Lines();

 private:
  std::string text_;
  EventLog log_;
};

}  // namespace virmal::testing
