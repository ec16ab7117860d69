#pragma once
// The head of a Python world's log: hands the records on to the file's
// writer when the world logs to one, and keeps the events of the ticks when
// asked for them, as compact records made Python dicts only when read
// (Events.cpp), with the interpreter held again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "log/LogOutput.h"
#include "world/StateName.h"

namespace virmal::python {

// What an event counts toward: the sweep's count columns, in their order.
enum class EventKind : uint8_t {
  kOccupation, kSiege, kFieldBattle, kVictory, kSiegeHeld, kBattleLost, kFall, kRevolt, kLeaderChange,
};
inline constexpr int kEventKinds = 9;
// The column names, as runs.csv heads them.
extern const char* const kEventKindNames[kEventKinds];

struct Event {
  uint64_t tick = 0;
  EventKind kind = EventKind::kOccupation;
  bool capital = false;  // the city taken or lost was a capital
  StateName state;       // the line's first name
  StateName other;       // its second, or none
  int32_t row = -1, col = -1;                 // from 0; -1 where the line names no cell
  int32_t attackers = -1, defenders = -1;     // a siege's or battle's opening warriors
  int32_t fortress = -1;                      // a siege's fortress level
  uint32_t firstRound = 0, rounds = 0;        // its rounds' kills, in EventTap::Kills()
};

class EventTap final : public LogOutput {
 public:
  bool Take(LogBatch& batch, bool endsTick) override;
  bool Close() override;
  const std::string& Error() const override { return next_ ? next_->Error() : none_; }
  std::size_t PendingBytes() override { return next_ ? next_->PendingBytes() : 0; }

  // The file's writer, or none; the earlier one is closed first (false: its close failed).
  bool UseWriter(std::unique_ptr<LogOutput> writer, std::string& error);
  bool HasWriter() const { return next_ != nullptr; }
  // From the tick numbered `nextTick` on, keep events (or stop keeping them).
  void Collect(bool on, uint64_t nextTick);
  std::vector<Event>& Events() { return events_; }
  // The kills of every kept round, (defenders lost, attackers lost) in pairs.
  std::vector<int32_t>& Kills() { return kills_; }

 private:
  void Keep(const LogBatch& batch);

  std::unique_ptr<LogOutput> next_;
  bool collect_ = false;
  uint64_t tick_ = 0;
  std::vector<Event> events_;
  std::vector<int32_t> kills_;
  int64_t openFight_ = -1;  // the siege or battle whose rounds come next
  std::string none_;
};

}  // namespace virmal::python
