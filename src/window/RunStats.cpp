#include "window/RunStats.h"

namespace virmal {

int32_t CountStates(const World& world) {
  int32_t states = 0;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Gostvo& g = world.Gos[r][c];
      states += g.IsCapital && g.Size > 0 ? 1 : 0;
    }
  }
  return states;
}

Leader FindLeader(const World& world) {
  Leader leader;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Gostvo& g = world.Gos[r][c];
      if (g.IsCapital && g.Size >= leader.size) leader = {&g, r, c, g.Size};
    }
  }
  return leader;
}

void RunHistory::Add(const World& world, int32_t leaderSize) {
  cities_ = world.N * world.M;
  points_.push_back({world.TicksDone, CountStates(world), leaderSize});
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
