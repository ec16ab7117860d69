#pragma once
#include "log/EventLog.h"
#include "view/MapCanvas.h"
#include "world/Tally.h"
#include "world/World.h"

namespace virmal {

// Draws every cell in its state's colour, capitals hatched; nothing without a canvas.
void DrawMap(const World& world, MapCanvas* canvas);
// The leader pass: the tally's leader becomes BiggestName (kept when no city
// is a capital), then the status line, the log line of a new leader and the
// capitals' names.
void ShowLeader(World& world, const Tally& tally, EventLog& log, MapCanvas* canvas);

}  // namespace virmal
