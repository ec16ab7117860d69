#include "window/RunStats.h"

namespace virmal {

void RunHistory::Add(const World& world, const TickResult& result) {
  cities_ = world.N * world.M;
  points_.push_back({world.TicksDone, result.States, result.LeaderSize});
}

void TickRate::Count(uint64_t ticks) {
  // The first tick only starts the clock: a rate counts the gaps between ticks.
  if (!since_.isValid()) {
    since_.start();
    return;
  }
  ticks_ += ticks;
  const qint64 ns = since_.nsecsElapsed();
  if (ns < 1'000'000'000) return;
  rate_ = static_cast<double>(ticks_) * 1e9 / static_cast<double>(ns);
  ticks_ = 0;
  since_.start();
}

void TickRate::Restart() {
  since_.invalidate();
  ticks_ = 0;
  rate_ = 0;
}

}  // namespace virmal
