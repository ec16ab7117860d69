#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>

#include "log/EventLog.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "tick/parallel/SharedEconomy.h"
#include "view/MapCanvas.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

struct TickResult {
  // The world's tally after the tick (world/Tally.h).
  bool GameOver = false;
  int32_t LeaderSize = 0;
  int32_t States = 0;
  // False when log lines are still waiting to be written; the log says why.
  bool LogWritten = true;
};

// Below this many cities a tick is too short to be worth sharing.
constexpr int32_t kSharedFromCities = 2500;
inline bool SharesTicks(const World& world) { return int64_t{world.N} * world.M >= kSharedFromCities; }
// A team nobody asked for (no --threads) shares only maps of this many
// cities or more: below it the team's fixed cost a tick, waking its threads
// and waiting for them, can take more than it saves (headless runs of 3,000
// ticks, --threads 1 against 6: 50 x 50 ran twice as long on 3.5 times the
// CPU, 100 x 100 lost on one seed of two, 120 x 120 won on both).
constexpr int32_t kDefaultTeamFromCities = 12000;

// Threads and scratch for the passes that can be shared; a run keeps one.
struct TickTeam {
  // At most Workers::kMostForTick threads, whatever is asked.
  // `fromCities` below kSharedFromCities is taken as kSharedFromCities.
  explicit TickTeam(int threads, int32_t fromCities = kSharedFromCities)
      : workers(std::min(threads, Workers::kMostForTick)), fromCities(std::max(fromCities, kSharedFromCities)) {}
  Workers workers;
  // The smallest map whose ticks the team shares; a smaller one runs on the
  // calling thread alone.
  int32_t fromCities;
  EconomyScratch economy;
  SharedAllegiances allegiances;
};

// The threads of the team for a run of `world` on up to `threads` threads:
// never more than the cores, nor than Workers::kMostForTick; 1, for no team,
// when the map is too small to share or fewer than Workers::kFewestForTick
// threads are to be had, so that no thread is started that would not make
// the run faster.
int TickThreadsFor(const World& world, int threads);
// The same for a run whose threads nobody asked for: one per core, at most
// Workers::kMostForTick, on a map of kDefaultTeamFromCities or more.
int DefaultTickThreadsFor(const World& world);
// The cores left beside `busy` threads of a run (its team, its log's, a
// picture's), 0 at least: what a zstd compressor, a video encoder or a
// picture's own drawing team may take, so that a run never has more
// threads than cores.
int SpareCores(int busy);

// One tick: the passes in their fixed order, always run to the end. The
// log is flushed afterwards, so a reader following the file sees whole ticks.
// With a team, large maps share the work; the bytes are the same either way.
TickResult RunTick(World& world, Rng& rng, EventLog& log, MapCanvas* canvas, TickTeam* team = nullptr);

// The step between the campaigns and the allegiance pass's recount: every
// Size of rows first..last to 0. A shared tick hands it to the economy's last
// parts, which write those cells anyway.
void ClearSizes(World& world, int32_t first, int32_t last);

}  // namespace virmal
