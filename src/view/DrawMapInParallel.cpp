// The drawing pass of a headless tick, with no picture to draw, shared by the
// threads: each block of rows clears its garrisons and finds its own leader,
// and the blocks' leaders are then compared in row-major order, the later
// winning ties, exactly as the row-major scan finds them.
#include <algorithm>
#include <array>

#include "view/View.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

struct BlockLeader {
  int32_t size = 0;
  const Gostvo* capital = nullptr;
  bool gameOver = false;
};

void ScanBlock(World& world, int32_t mapSize, RowBlock rows, BlockLeader& leader) {
  for (int32_t r = rows.first; r <= rows.last; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      Gostvo& city = world.Gos[r][c];
      if (city.Warriors < 0) city.Warriors = 0;
      if (city.Size == mapSize) leader.gameOver = true;
      if (city.IsCapital && city.Size >= leader.size) {
        leader.size = city.Size;
        leader.capital = &city;
      }
    }
  }
}

}  // namespace

void DrawMapInParallel(World& world, TickState& tick, Workers& workers) {
  const int32_t mapSize = WrapMul(world.N, world.M);
  const int blocks = std::max(1, world.N / 8);
  std::array<BlockLeader, kMaxMapSide> leaders{};
  workers.Run(blocks, [&](int part) {
    ScanBlock(world, mapSize, RowsOf(part, blocks, world.N), leaders[static_cast<std::size_t>(part)]);
  });
  for (int b = 0; b < blocks; ++b) {
    const BlockLeader& leader = leaders[static_cast<std::size_t>(b)];
    tick.GameOver = tick.GameOver || leader.gameOver;
    // A block without capitals leaves the leader as it was, as the scan would;
    // so does one whose best is smaller.
    if (leader.capital && leader.size >= tick.LeaderSize) {
      tick.LeaderSize = leader.size;
      world.BiggestName = leader.capital->Name;
    }
  }
}

}  // namespace virmal
