#pragma once
// The event log as the passes see it: each line is one typed call, recorded
// as a small record (LogRecord.h), and Flush, which the tick driver calls at
// the end of every tick, hands the tick's records to the log's output
// (LogOutput.h), which makes their CP1251 text and writes it: a reader
// following the file sees whole ticks. Lines are handed over in chunks as
// they are recorded, so an output with a thread of its own makes their text
// while the tick runs. When a failed write is reported, and that none is
// lost, LogOutput.h says.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "log/LogOutput.h"
#include "log/LogRecord.h"
#include "world/StateName.h"

namespace virmal {

class EventLog {
 public:
  EventLog();
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // From now on the lines go to `output`; the earlier one is closed first.
  // Without one, the lines are dropped: a log that could not be prepared was
  // reported when it failed, and the run goes on without one rather than
  // report the same fault every tick.
  void UseOutput(std::unique_ptr<LogOutput> output);
  bool IsOpen() const { return output_ != nullptr; }

  // The lines of the passes, one call each; LogTexts.h has their words.
  void OccupiedCapital(const StateName& attacker, const StateName& capital, int32_t row, int32_t col) {
    Line(LogRecord::kOccupiedCapital, attacker, capital, row, col);
  }
  void OccupiedCity(const StateName& attacker, const StateName& city, int32_t row, int32_t col) {
    Line(LogRecord::kOccupiedCity, attacker, city, row, col);
  }
  // The lines that always go together share a record: a record costs the
  // combat pass about as much as its text once cost the log's thread.
  // A siege's four opening lines: who attacks whom, the two sides' warriors
  // and the city's fortress level.
  void SiegeBegins(const StateName& attacker, const StateName& city, int32_t attackers, int32_t defenders,
                   int32_t fortress) {
    Line(LogRecord::kSiegeBegins, attacker, city, attackers, defenders, 3);
    Line(LogRecord::kFortressLevel, {}, {}, fortress, 0);
  }
  // A field battle's three opening lines, with the two armies' warriors.
  void FieldBattleBegins(const StateName& attacker, const StateName& city, int32_t attackers, int32_t defenders) {
    Line(LogRecord::kFieldBattleBegins, attacker, city, attackers, defenders, 3);
  }
  // A round's two kill lines, the attacker's first.
  void Kills(const StateName& attacker, int32_t defendersLost, const StateName& defender, int32_t attackersLost) {
    Line(LogRecord::kKills, attacker, defender, defendersLost, attackersLost, 2);
  }
  void SiegeFailed(const StateName& attacker, const StateName& city) {
    Line(LogRecord::kSiegeFailed, attacker, city, 0, 0);
  }
  void TookCapital(const StateName& attacker, const StateName& capital, int32_t row, int32_t col) {
    Line(LogRecord::kTookCapital, attacker, capital, row, col);
  }
  void TookCity(const StateName& attacker, int32_t row, int32_t col) {
    Line(LogRecord::kTookCity, attacker, {}, row, col);
  }
  void BattleLost(const StateName& attacker, const StateName& enemy) {
    Line(LogRecord::kBattleLost, attacker, enemy, 0, 0);
  }
  // A city taken at once after its defending army was beaten.
  void FellCapital(const StateName& attacker, const StateName& capital, int32_t row, int32_t col) {
    Line(LogRecord::kFellCapital, attacker, capital, row, col);
  }
  void FellCity(const StateName& attacker, int32_t row, int32_t col) {
    Line(LogRecord::kFellCity, attacker, {}, row, col);
  }
  void Revolt(const StateName& former, const StateName& rebel, int32_t row, int32_t col) {
    Line(LogRecord::kRevolt, former, rebel, row, col);
  }
  void NewLeader(const StateName& biggest, const StateName& previous) {
    Line(LogRecord::kNewLeader, biggest, previous, 0, 0);
  }

  // A line of free text, piece by piece.
  EventLog& Put(std::string_view bytes);
  EventLog& Put(const StateName& name) {
    Next(LogRecord::kName).a = name;
    return *this;
  }
  EventLog& Put(int64_t value) {
    LogRecord& r = Next(LogRecord::kNumber);
    r.x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    r.y = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
    return *this;
  }
  void EndLine() {
    Next(LogRecord::kEndLine);
    ++lines_;
  }

  // Hands the tick's lines over; the output's answer (LogOutput.h). False
  // when a write failed; then LastError() names the file and the reason.
  bool Flush();
  // Hands over what is left and closes the output; false when that, or the
  // last tick's write, failed.
  bool Close();
  const std::string& LastError() const { return error_; }
  // Bytes not yet written: lines not yet handed over count as their
  // records' size.
  std::size_t PendingBytes();
  // Lines recorded so far.
  std::uint64_t LinesWritten() const { return lines_; }

 private:
  void Line(uint8_t kind, const StateName& a, const StateName& b, int32_t x, int32_t y, int lines = 1) {
    LogRecord& r = Next(kind);
    r.a = a;
    r.b = b;
    r.x = x;
    r.y = y;
    lines_ += static_cast<std::uint64_t>(lines);
  }
  // The next record; a full chunk goes to the output first.
  LogRecord& Next(uint8_t kind) {
    if (batch_.count == batch_.capacity) MakeRoom();
    return batch_.Add(kind);
  }
  void MakeRoom();
  bool Answer(bool ok);

  LogBatch batch_;  // lines recorded and not yet handed over
  std::unique_ptr<LogOutput> output_;
  std::string error_;
  std::uint64_t lines_ = 0;
};

}  // namespace virmal
