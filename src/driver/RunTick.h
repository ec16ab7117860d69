#pragma once
#include <cstdint>

#include "log/EventLog.h"
#include "tick/Economy.h"
#include "tick/parallel/SharedEconomy.h"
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

// Threads and scratch for the passes that can be shared; a run keeps one.
struct TickTeam {
  explicit TickTeam(int threads) : workers(threads) {}
  Workers workers;
  EconomyScratch economy;
};

// Below this many cities a tick is too short to be worth sharing.
constexpr int32_t kSharedFromCities = 2500;

// One tick: the six passes in their fixed order, always run to the end. The
// log is flushed afterwards, so a reader following the file sees whole ticks.
// With a team, large maps share the work; the bytes are the same either way.
TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas, TickTeam* team = nullptr);

}  // namespace virmal
