#pragma once
// The run as far as the window has taken it, for going back to any tick of
// it: the checkpoints, the furthest tick reached and whether the run ended
// there, and a log that drops the lines of the ticks replayed, which the
// event log holds already. A tick before the furthest is always a replay:
// the log grows only past the furthest tick, each tick once and in order.
#include <cstdint>
#include <vector>

#include "driver/Checkpoints.h"
#include "log/EventLog.h"
#include "world/World.h"

namespace virmal {

class Timeline {
 public:
  // A run at full pace keeps its pace: a moment costs at most 3 % of the ticks' time.
  Timeline() { checkpoints_.LimitCost(0.03); }
  // The run's first tick: 0, the generated world, or a loaded world's own;
  // `lines`: the event log's lines so far (EventLog::LinesWritten).
  void Start(const World& world, uint32_t rngState, MapCanvas* canvas, uint64_t lines);
  // After a tick run with the event log, past the furthest.
  void Reached(const World& world, uint32_t rngState, MapCanvas* canvas, bool over, uint64_t lines);
  // The event log's lines once tick `tick` (first..furthest) was written.
  uint64_t LinesAt(uint64_t tick) const { return linesAt_[static_cast<std::size_t>(tick - first_)]; }
  void Clear();

  bool Started() const { return started_; }
  // Whether the next tick from `world` replays one reached already.
  bool Replaying(const World& world) const { return started_ && world.TicksDone < furthest_; }
  uint64_t First() const { return first_; }
  uint64_t Furthest() const { return furthest_; }
  // The run ended at its furthest tick: one state owns the map.
  bool Ended() const { return ended_; }
  // The states on the map at the first tick, for the bar.
  int32_t FirstStates() const { return firstStates_; }
  EventLog& ReplayLog() { return replayLog_; }
  const Checkpoints& Kept() const { return checkpoints_; }

 private:
  Checkpoints checkpoints_;
  EventLog replayLog_;  // no output: its lines are dropped
  bool started_ = false;
  bool ended_ = false;
  uint64_t first_ = 0;
  uint64_t furthest_ = 0;
  int32_t firstStates_ = 0;
  std::vector<uint64_t> linesAt_;
};

}  // namespace virmal
