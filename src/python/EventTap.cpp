/*
 * Receives the log's records batch by batch, turns them into compact events when collecting is on,
 * passes the batch to the file's writer if there is one, and empties it. Events and kills grow
 * side by side: a fight's event holds the place of its first round among the kills, and the rounds
 * that follow are added to the fight last opened. The tick number is counted here from the batches
 * that end a tick, so Collect must set it before the first tick to be kept.
 */
#include "python/EventTap.h"

namespace virmal::python {

// In the order of EventKind, whose values index this table; a kind added or moved must be changed
// in both.
const char* const kEventKindNames[kEventKinds] = {
    "occupations", "sieges", "field_battles", "victories", "sieges_held", "battles_lost", "falls", "revolts",
    "leader_changes",
};

bool EventTap::Take(LogBatch& batch, bool endsTick) {
  // Kept before the writer sees the batch, which it may change, and before Clear. The tick number
  // goes up only afterwards, so a tick's last batch still carries that tick.
  if (collect_) Keep(batch);
  const bool ok = next_ ? next_->Take(batch, endsTick) : true;
  batch.Clear();
  if (endsTick) {
    ++tick_;
    openFight_ = -1;
  }
  return ok;
}

bool EventTap::Close() {
  if (!next_) return true;
  const bool ok = next_->Close();
  // Copied before the writer is destroyed, since Error() reads none_ once there is none.
  if (!ok) none_ = next_->Error();
  next_.reset();
  return ok;
}

bool EventTap::UseWriter(std::unique_ptr<LogOutput> writer, std::string& error) {
  bool ok = true;
  if (next_ && !next_->Close()) {
    error = next_->Error();
    ok = false;
  }
  // The new writer goes in even when closing the old one failed; the caller learns of that from
  // the result and `error`.
  next_ = std::move(writer);
  return ok;
}

void EventTap::Collect(bool on, uint64_t nextTick) {
  collect_ = on;
  tick_ = nextTick;
  openFight_ = -1;
}

void EventTap::Keep(const LogBatch& batch) {
  for (std::size_t k = 0; k < batch.count; ++k) {
    const LogRecord& r = batch.records[k];
    Event e;
    e.tick = tick_;
    e.state = r.a;
    e.other = r.b;
    // The lines that name a cell give it as the dump does, from 1.
    auto at = [&] {
      e.row = r.x - 1;
      e.col = r.y - 1;
    };
    switch (r.kind) {
      case LogRecord::kOccupiedCapital:
      case LogRecord::kOccupiedCity:
        e.kind = EventKind::kOccupation;
        e.capital = r.kind == LogRecord::kOccupiedCapital;
        at();
        break;
      case LogRecord::kSiegeBegins:
      case LogRecord::kFieldBattleBegins:
        e.kind = r.kind == LogRecord::kSiegeBegins ? EventKind::kSiege : EventKind::kFieldBattle;
        e.attackers = r.x;
        e.defenders = r.y;
        e.firstRound = static_cast<uint32_t>(kills_.size() / 2);
        // An index and not a pointer, because events_ moves its elements as it grows. It is the
        // place this event takes at the push_back below.
        openFight_ = static_cast<int64_t>(events_.size());
        break;
      case LogRecord::kFortressLevel:
        if (openFight_ >= 0) events_[static_cast<std::size_t>(openFight_)].fortress = r.x;
        continue;
      case LogRecord::kKills:
        // Rounds are added to the open fight and make no event of their own. Rounds with no open
        // fight are dropped, so that `rounds` and the kills stay in step.
        if (openFight_ >= 0) {
          kills_.push_back(r.x);
          kills_.push_back(r.y);
          ++events_[static_cast<std::size_t>(openFight_)].rounds;
        }
        continue;
      case LogRecord::kSiegeFailed:
        e.kind = EventKind::kSiegeHeld;
        break;
      case LogRecord::kTookCapital:
      case LogRecord::kTookCity:
        e.kind = EventKind::kVictory;
        e.capital = r.kind == LogRecord::kTookCapital;
        at();
        break;
      case LogRecord::kBattleLost:
        e.kind = EventKind::kBattleLost;
        break;
      case LogRecord::kFellCapital:
      case LogRecord::kFellCity:
        e.kind = EventKind::kFall;
        e.capital = r.kind == LogRecord::kFellCapital;
        at();
        break;
      case LogRecord::kRevolt:
        e.kind = EventKind::kRevolt;
        at();
        break;
      case LogRecord::kNewLeader:
        e.kind = EventKind::kLeaderChange;
        break;
      default:  // free text: no pass writes any the sweep counts
        continue;
    }
    // Any other event ends the fight, so later rounds cannot be added to it.
    if (r.kind != LogRecord::kSiegeBegins && r.kind != LogRecord::kFieldBattleBegins) openFight_ = -1;
    events_.push_back(e);
  }
}

}  // namespace virmal::python
