// The allegiance pass shared by several threads, giving exactly the bytes of
// ResolveAllegiances. There each city in row-major order climbs its chain of
// capitals, shortening it for the cities after it. As long as no chain is
// long or circular enough to found a GHOST state, every city ends at the root
// of its chain whatever the order, so the threads can first find every city's
// root from the chains as they stand, then write all the cities at once.
// A single chain of 21 or more links, rare in a real run, sends the whole
// pass to the ordered walk instead.
#include <algorithm>
#include <atomic>

#include "politics/Politics.h"

namespace virmal {
namespace {

constexpr int kHopLimit = 20;

bool IsRoot(const World& world, int32_t r, int32_t c) {
  const Gostvo& cell = world.Gos[r][c];
  return cell.CapRow == r && cell.CapCol == c;
}

// The root each city's climb ends at, and whether it climbs at all; reads only.
void FindRoots(const World& world, AllegianceScratch& scratch, RowBlock rows, std::atomic<bool>& tooLong) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const Gostvo& cell = world.Gos[i][j];
      int32_t r = cell.CapRow, c = cell.CapCol;
      int hops = 0;
      while (!IsRoot(world, r, c) && hops != kHopLimit) {
        const Gostvo& capital = world.Gos[r][c];
        r = capital.CapRow;
        c = capital.CapCol;
        ++hops;
      }
      if (hops == kHopLimit) tooLong.store(true, std::memory_order_relaxed);
      const uint32_t k = static_cast<uint32_t>(i * kGridSide + j);
      scratch.rootRow[k] = static_cast<uint8_t>(r);
      scratch.rootCol[k] = static_cast<uint8_t>(c);
      scratch.climbs[k] = hops > 0;
    }
  }
}

// Roots are never written here, so every city reads its root as it stands.
void JoinRoots(World& world, const AllegianceScratch& scratch, RowBlock rows) {
  for (int32_t i = rows.first; i <= rows.last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = static_cast<uint32_t>(i * kGridSide + j);
      const int32_t r = scratch.rootRow[k], c = scratch.rootCol[k];
      if (r == i && c == j) continue;
      Gostvo& cell = world.Gos[i][j];
      const Gostvo& root = world.Gos[r][c];
      if (scratch.climbs[k]) {
        cell.CapRow = r;
        cell.CapCol = c;
        cell.Name = root.Name;
      }
      cell.ColorR = root.ColorR;
      cell.ColorG = root.ColorG;
      cell.ColorB = root.ColorB;
    }
  }
}

}  // namespace

void ResolveAllegiancesInParallel(World& world, Workers& workers, AllegianceScratch& scratch) {
  constexpr std::size_t kCells = std::size_t{kGridSide} * kGridSide;
  scratch.rootRow.resize(kCells);
  scratch.rootCol.resize(kCells);
  scratch.climbs.resize(kCells);
  const int blocks = std::max(1, world.N / 8);
  std::atomic<bool> tooLong{false};
  workers.Run(blocks, [&](int part) { FindRoots(world, scratch, RowsOf(part, blocks, world.N), tooLong); });
  if (tooLong.load()) {
    ResolveAllegiances(world);
    return;
  }
  workers.Run(blocks, [&](int part) { JoinRoots(world, scratch, RowsOf(part, blocks, world.N)); });
  // The count stays on one thread: a big state's capital would be counted
  // by every thread at once.
  for (int32_t i = 1; i <= world.N; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      const uint32_t k = static_cast<uint32_t>(i * kGridSide + j);
      ++world.Gos[scratch.rootRow[k]][scratch.rootCol[k]].Size;
    }
  }
}

}  // namespace virmal
