#pragma once
// The event log: CP1251 lines ending in CR LF, written out only by Flush, which
// the tick driver calls at the end of every tick: a reader following the file
// sees whole ticks, and a tick costs one system call or so. Bytes that cannot
// be written stay pending and go first on the next attempt, so a failing disk
// never loses a line.
//
// A busy 200 x 200 tick logs some 35,000 lines, and making their text took
// two thirds of the combat pass. So a pass records each line as one small
// fixed-size record (its kind, names and numbers), and the text is made when
// the log is flushed. A headless run lets a thread of the log's own make the
// text while the tick runs and write it once the tick is over.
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
  // Work the sink may do before its first write, on another thread, and
  // whether it has any.
  virtual void Prepare() {}
  virtual bool NeedsPreparing() const { return false; }
};

// One line, or one piece of a free-text line, as recorded.
struct LogRecord {
  uint8_t kind;
  StateName a;
  StateName b;
  int32_t x;
  int32_t y;
};
static_assert(sizeof(LogRecord) == 24, "three stores per line");

// Lines and the free text they point into: what one Flush turns into bytes.
struct LogBatch {
  std::unique_ptr<LogRecord[]> records;
  std::size_t count = 0;
  std::size_t capacity = 0;
  std::string text;  // the bytes of free-text pieces

  LogRecord& Add(uint8_t kind) {
    if (count == capacity) Grow();
    LogRecord& r = records[count++];
    r.kind = kind;
    return r;
  }
  void Grow();
};

// Growable bytes with a cheap append.
struct ByteBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  // Room for `n` more bytes at the end.
  char* Reserve(std::size_t n) {
    if (capacity - size < n) Grow(n);
    return data.get() + size;
  }
  void Grow(std::size_t n);
  void Append(const ByteBuffer& more) {
    if (more.size == 0) return;
    std::memcpy(Reserve(more.size), more.data.get(), more.size);
    size += more.size;
  }
  // Drops the first `n` bytes.
  void Consume(std::size_t n);
};

// Appends the text of every record of `batch` to `out`.
void FormatBatch(const LogBatch& batch, ByteBuffer& out);

class EventLog {
 public:
  EventLog();
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Creates or empties the file, closes it and reopens it for appending.
  // On failure the log stays without a file and `error` says why.
  // kEmptyBeforeFirstWrite opens the file for appending and empties it just
  // before the first write, on a thread of the log's own once it has one:
  // dropping a long old log from the page cache takes 5 to 30 ms here. Should
  // emptying fail, nothing is ever written to the old file and every write
  // reports why.
  enum Emptying { kEmptyNow, kEmptyBeforeFirstWrite };
  bool Open(const std::string& path, std::string& error, Emptying emptying = kEmptyNow);
  // Sends the lines to `sink` instead of a file (tests, fault injection).
  void UseSink(std::unique_ptr<LogSink> sink, std::string name);
  bool IsOpen() const { return sink_ != nullptr; }
  // From now on the lines go to the log's thread in chunks as they are
  // recorded, and the thread makes their text meanwhile; Flush hands over the
  // last chunk, which the thread writes with the rest, and returns once the
  // previous Flush's lines are written. So a failed write is reported by the
  // next Flush (a few Flushes later only while an old log is still being
  // emptied), or by Close, which waits for the thread and writes what is
  // left itself. Until the log is closed or given another file.
  void WriteInBackground();
  const std::string& Path() const { return path_; }

  // The lines of the passes, one call each; LogTexts.h has their words.
  void OccupiedCapital(const StateName& attacker, const StateName& capital, int32_t row, int32_t col) {
    Line(kOccupiedCapital, attacker, capital, row, col);
  }
  void OccupiedCity(const StateName& attacker, const StateName& city, int32_t row, int32_t col) {
    Line(kOccupiedCity, attacker, city, row, col);
  }
  // The lines that always go together share a record: a record costs the
  // combat pass about as much as its text once cost the log's thread.
  // A siege's four opening lines: who attacks whom, the two sides' warriors
  // and the city's fortress level.
  void SiegeBegins(const StateName& attacker, const StateName& city, int32_t attackers, int32_t defenders,
                   int32_t fortress) {
    Line(kSiegeBegins, attacker, city, attackers, defenders, 3);
    Line(kFortressLevel, {}, {}, fortress, 0);
  }
  // A field battle's three opening lines, with the two armies' warriors.
  void FieldBattleBegins(const StateName& attacker, const StateName& city, int32_t attackers, int32_t defenders) {
    Line(kFieldBattleBegins, attacker, city, attackers, defenders, 3);
  }
  // A round's two kill lines, the attacker's first.
  void Kills(const StateName& attacker, int32_t defendersLost, const StateName& defender, int32_t attackersLost) {
    Line(kKills, attacker, defender, defendersLost, attackersLost, 2);
  }
  void SiegeFailed(const StateName& attacker, const StateName& city) { Line(kSiegeFailed, attacker, city, 0, 0); }
  void TookCapital(const StateName& attacker, const StateName& capital, int32_t row, int32_t col) {
    Line(kTookCapital, attacker, capital, row, col);
  }
  void TookCity(const StateName& attacker, int32_t row, int32_t col) { Line(kTookCity, attacker, {}, row, col); }
  void BattleLost(const StateName& attacker, const StateName& enemy) { Line(kBattleLost, attacker, enemy, 0, 0); }
  // A city taken at once after its defending army was beaten.
  void FellCapital(const StateName& attacker, const StateName& capital, int32_t row, int32_t col) {
    Line(kFellCapital, attacker, capital, row, col);
  }
  void FellCity(const StateName& attacker, int32_t row, int32_t col) { Line(kFellCity, attacker, {}, row, col); }
  void Revolt(const StateName& former, const StateName& rebel, int32_t row, int32_t col) {
    Line(kRevolt, former, rebel, row, col);
  }
  void NewLeader(const StateName& biggest, const StateName& previous) {
    Line(kNewLeader, biggest, previous, 0, 0);
  }

  // A line of free text, piece by piece.
  EventLog& Put(std::string_view bytes);
  EventLog& Put(const StateName& name) {
    Next(kName).a = name;
    return *this;
  }
  EventLog& Put(int64_t value) {
    LogRecord& r = Next(kNumber);
    r.x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    r.y = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    return *this;
  }
  void EndLine() {
    Next(kEndLine);
    ++lines_;
  }

  // Writes out everything pending. False when something is left; then
  // LastError() names the file and the system's reason. In the background,
  // the answer is that of the previous Flush's lines, or of the earlier ones
  // not yet reported.
  bool Flush();
  bool Close();
  const std::string& LastError() const { return error_; }
  // Bytes not yet written (lines not yet made into text count as their
  // records' size), waiting for the log's thread first.
  std::size_t PendingBytes();
  std::uint64_t LinesWritten() const { return lines_; }

  // Record kinds.
  enum Kind : uint8_t {
    kOccupiedCapital, kOccupiedCity, kSiegeBegins, kFieldBattleBegins, kFortressLevel, kKills,
    kSiegeFailed, kTookCapital, kTookCity, kBattleLost, kFellCapital, kFellCity, kRevolt, kNewLeader,
    kText, kName, kNumber, kEndLine,
  };

 private:
  struct Background;
  void Line(uint8_t kind, const StateName& a, const StateName& b, int32_t x, int32_t y, int lines = 1) {
    LogRecord& r = Next(kind);
    r.a = a;
    r.b = b;
    r.x = x;
    r.y = y;
    lines_ += static_cast<std::uint64_t>(lines);
  }
  // The next record; a full batch grows, or goes to the log's thread.
  LogRecord& Next(uint8_t kind) {
    if (batch_.count == batch_.capacity) MakeRoom();
    return batch_.Add(kind);
  }
  void MakeRoom();
  void Ship(bool endsTick);
  bool WriteOut();
  bool HandOver();
  bool StopBackground();

  LogBatch batch_;  // lines recorded since the last Flush
  ByteBuffer text_;  // text made and not yet written
  std::unique_ptr<LogSink> sink_;
  std::string path_;
  std::string error_;
  std::uint64_t lines_ = 0;
  std::uint64_t ticksReported_ = 0;  // whose write a Flush has reported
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
