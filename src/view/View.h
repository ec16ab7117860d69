#pragma once
#include "log/EventLog.h"
#include "view/MapCanvas.h"
#include "world/World.h"

namespace virmal {

// Values the drawing pass hands to the leader pass, fresh every tick.
struct TickState {
  int32_t LeaderSize = 0;
  bool GameOver = false;
};

// Clears negative garrisons, detects the end, draws the cells and finds the leader.
void DrawMap(World& world, TickState& tick, MapCanvas* canvas);
// The status line, the log line of a new leader and the capitals' names.
void ShowLeader(World& world, const TickState& tick, EventLog& log, MapCanvas* canvas);

}  // namespace virmal
