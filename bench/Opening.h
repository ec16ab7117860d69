#pragma once
// The world the tick benchmarks start from: an N x N map generated from a
// fixed seed and run through the opening ticks, whose next tick is the
// busiest of a run (about two log lines per city, most of them siege rounds).
#include <memory>

#include "log/EventLog.h"
#include "driver/RunTick.h"
#include "world/GenerateWorld.h"

namespace virmal::bench {

struct Opening {
  static constexpr uint32_t kSeed = 12345;
  static constexpr int kTicks = 5;

  // The opening's lines go to `log`.
  Opening(int side, EventLog& log) : rng(kSeed) {
    world->N = side;
    world->M = side;
    GenerateWorld(*world, rng);
    for (int t = 0; t < kTicks; ++t) RunTick(*world, rng, log, nullptr);
  }

  std::unique_ptr<World> world = std::make_unique<World>();
  Rng rng;
};

}  // namespace virmal::bench
