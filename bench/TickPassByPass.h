#pragma once
// One tick as RunTick runs it, step by step, with `lap()` after each of the
// steps kTickPasses names: where a tick spends its time, for BM_TickPasses
// and for the page's bench/web/passes.cpp, which runs it in WebAssembly.
#include <cstdint>

#include "combat/Combat.h"
#include "driver/RunTick.h"
#include "log/EventLog.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "view/View.h"
#include "world/Random.h"
#include "world/Tally.h"
#include "world/World.h"

namespace virmal::bench {

inline constexpr const char* kTickPasses[] = {"economy", "campaigns", "allegiances", "revolts",
                                              "negatives", "tally",     "draw"};

template <typename Lap>
void TickPassByPass(World& world, Rng& rng, EventLog& log, Lap&& lap) {
  RunEconomy(world, rng);
  lap();
  for (int32_t i = 1; i <= world.N; ++i) {
    ResolveCampaignsOnRow(world, rng, log, i);
    ClearSizes(world, i, i);
  }
  lap();
  ResolveAllegiances(world);
  lap();
  CheckRevolts(world, rng, log);
  lap();
  ClearNegativeWarriors(world);
  lap();
  const Tally tally = TallyWorld(world);
  lap();
  DrawMap(world, nullptr);
  ShowLeader(world, tally, log, nullptr);
  ++world.TicksDone;
  log.Flush();
  lap();
}

}  // namespace virmal::bench
