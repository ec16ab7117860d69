#pragma once
#include <cstdint>

#include "shell/EventLog.h"
#include "view/MapCanvas.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

struct TickResult {
  bool GameOver = false;
  int32_t LeaderSize = 0;
  // False when log lines are still waiting to be written; the log says why.
  bool LogWritten = true;
};

// One tick: the six passes in their fixed order, always run to the end. The
// log is flushed afterwards, so a reader following the file sees whole ticks.
TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas);

}  // namespace virmal
