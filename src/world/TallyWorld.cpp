#include "world/Numbers.h"
#include "world/Tally.h"

namespace virmal {

Tally TallyWorld(const World& world) {
  Tally tally;
  const int32_t mapSize = WrapMul(world.N, world.M);
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Gostvo& city = world.Gos[r][c];
      tally.states += city.Size > 0;
      if (city.Size == mapSize) tally.over = true;
      // Greater or equal: among equals the last capital in row-major order leads.
      if (city.IsCapital && city.Size >= tally.leaderSize) {
        tally.leader = &city;
        tally.leaderRow = r;
        tally.leaderCol = c;
        tally.leaderSize = city.Size;
      }
    }
  }
  return tally;
}

void TallyRoots(const World& world, const std::vector<uint32_t>& cells, Tally& tally) {
  const int32_t mapSize = WrapMul(world.N, world.M);
  for (const uint32_t cell : cells) {
    const auto r = static_cast<int32_t>(cell / kGridSide), c = static_cast<int32_t>(cell % kGridSide);
    const Gostvo& city = world.Gos[r][c];
    ++tally.states;
    if (city.Size == mapSize) tally.over = true;
    // Among equals the last in row-major order, whatever order the cells come in.
    const bool later = r > tally.leaderRow || (r == tally.leaderRow && c > tally.leaderCol);
    if (city.IsCapital && (city.Size > tally.leaderSize || (city.Size == tally.leaderSize && later))) {
      tally.leader = &city;
      tally.leaderRow = r;
      tally.leaderCol = c;
      tally.leaderSize = city.Size;
    }
  }
}

}  // namespace virmal
