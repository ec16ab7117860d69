#include "politics/Politics.h"

namespace virmal {
namespace {

constexpr int kHopLimit = 20;
const StateName kGhost = StateName::From("GHOST");

bool IsRoot(const World& world, int32_t r, int32_t c) {
  const Gostvo& cell = world.Gos[r][c];
  return cell.CapRow == r && cell.CapCol == c;
}

uint32_t CellOf(int32_t r, int32_t c) { return static_cast<uint32_t>(r * kGridSide + c); }

// A city whose capital is a root takes its colour and is counted there. A
// root stays a root through the pass and keeps its colour, so this reads
// nothing that another city's turn changes.
bool PointsAtRoot(const World& world, const Gostvo& cell) {
  const Gostvo& direct = world.Gos[cell.CapRow][cell.CapCol];
  return direct.CapRow == cell.CapRow && direct.CapCol == cell.CapCol;
}

// The turn of a city whose capital is not a root: the hops to a root, or
// to a ghost after kHopLimit of them. `beforeGhost(row, col)` is told
// where a ghost is about to be made.
template <typename BeforeGhost>
void FollowChain(World& world, Gostvo& cell, BeforeGhost beforeGhost) {
  int hops = 0;
  while (!IsRoot(world, cell.CapRow, cell.CapCol) && hops != kHopLimit) {
    // Read both coordinates before writing either: the capital may be this cell.
    const Gostvo& capital = world.Gos[cell.CapRow][cell.CapCol];
    const int32_t nextRow = capital.CapRow;
    const int32_t nextCol = capital.CapCol;
    cell.CapRow = nextRow;
    cell.CapCol = nextCol;
    cell.Name = world.Gos[nextRow][nextCol].Name;
    ++hops;
  }
  // A chain too long or circular ends in a new state, even when the 20th hop landed on a root.
  if (hops == kHopLimit) {
    const int32_t gr = cell.CapRow;
    const int32_t gc = cell.CapCol;
    beforeGhost(gr, gc);
    Gostvo& ghost = world.Gos[gr][gc];
    ghost.Name = kGhost;
    ghost.IsCapital = true;
    ghost.CapRow = gr;
    ghost.CapCol = gc;
  }
  Gostvo& root = world.Gos[cell.CapRow][cell.CapCol];
  cell.ColorR = root.ColorR;
  cell.ColorG = root.ColorG;
  cell.ColorB = root.ColorB;
  ++root.Size;
}

}  // namespace

void ResolveAllegiances(World& world) {
  for (int32_t i = 1; i <= world.N; ++i) {
    Gostvo* row = world.Gos[i].data();
    for (int32_t j = 1; j <= world.M; ++j) {
      Gostvo& cell = row[j];
      // Most cities point at their capital already: the root's record found
      // once, with no hop to count, cut the pass by a sixth of its instructions.
      // Its two coordinates compared in one test, the row's cells walked by
      // pointer: 6 % fewer instructions and 8 % less time again
      // (BM_TickPasses, allegiances against tally and negatives).
      const int32_t capRow = cell.CapRow, capCol = cell.CapCol;
      Gostvo& direct = world.Gos[capRow][capCol];
      if (((direct.CapRow ^ capRow) | (direct.CapCol ^ capCol)) == 0) {
        cell.ColorR = direct.ColorR;
        cell.ColorG = direct.ColorG;
        cell.ColorB = direct.ColorB;
        ++direct.Size;
        continue;
      }
      FollowChain(world, cell, [](int32_t, int32_t) {});
    }
  }
}

void ResolveDirectAllegiances(World& world, int32_t first, int32_t last, SharedAllegiances& shared,
                              AllegianceRows& rows) {
  rows.deferred.clear();
  rows.recoloured.clear();
  rows.roots.clear();
  // The counts go to the capitals as runs of neighbouring cities of one
  // state, one atomic addition a run: other rows count into the same capitals.
  Gostvo* runCapital = nullptr;
  int32_t runCount = 0;
  auto count = [&runCapital, &runCount] {
    // The builtin std::atomic_ref is made of: the page's C++ library has no atomic_ref.
    if (runCount != 0) __atomic_fetch_add(&runCapital->Size, runCount, __ATOMIC_RELAXED);
  };
  for (int32_t i = first; i <= last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      Gostvo& cell = world.Gos[i][j];
      if (!PointsAtRoot(world, cell)) {
        shared.deferred[CellOf(i, j)] = 1;
        rows.deferred.push_back(CellOf(i, j));
        continue;
      }
      Gostvo& root = world.Gos[cell.CapRow][cell.CapCol];
      if (&root == &cell) rows.roots.push_back(CellOf(i, j));
      if (cell.ColorR != root.ColorR || cell.ColorG != root.ColorG || cell.ColorB != root.ColorB) {
        rows.recoloured.push_back({CellOf(i, j), cell.ColorR, cell.ColorG, cell.ColorB});
        cell.ColorR = root.ColorR;
        cell.ColorG = root.ColorG;
        cell.ColorB = root.ColorB;
      }
      if (&root != runCapital) {
        count();
        runCapital = &root;
        runCount = 0;
      }
      ++runCount;
    }
  }
  count();
}

void ResolveDeferredAllegiances(World& world, SharedAllegiances& shared, std::size_t blocks) {
  shared.newRoots.clear();
  for (std::size_t b = 0; b < blocks; ++b) {
    for (const uint32_t k : shared.blocks[b].deferred) {
      // A ghost made on a city after this one that took its turn ahead as
      // pointing at a root: in row-major order that city's turn comes after
      // the ghost, when it is a root itself. So its count moves to itself
      // and it keeps the colour it had before the pass.
      auto beforeGhost = [&world, &shared, k](int32_t gr, int32_t gc) {
        const uint32_t g = CellOf(gr, gc);
        if (!IsRoot(world, gr, gc)) shared.newRoots.push_back(g);
        if (g <= k || shared.deferred[g] != 0) return;
        shared.deferred[g] = 2;  // handled once: a second ghost there changes nothing more
        shared.ghosted.push_back(g);
        Gostvo& ghost = world.Gos[gr][gc];
        --world.Gos[ghost.CapRow][ghost.CapCol].Size;
        ++ghost.Size;
        for (const AllegianceRows& rows : shared.blocks) {
          for (const AllegianceRows::Colour& was : rows.recoloured) {
            if (was.cell != g) continue;
            ghost.ColorR = was.r;
            ghost.ColorG = was.g;
            ghost.ColorB = was.b;
          }
        }
      };
      const auto r = static_cast<int32_t>(k / kGridSide), c = static_cast<int32_t>(k % kGridSide);
      // A cycle shorter than the hop limit ends on the city itself, a root from then on.
      const bool wasRoot = IsRoot(world, r, c);
      FollowChain(world, world.Gos[r][c], beforeGhost);
      if (!wasRoot && IsRoot(world, r, c)) shared.newRoots.push_back(k);
    }
  }
  for (std::size_t b = 0; b < blocks; ++b) {
    for (const uint32_t k : shared.blocks[b].deferred) shared.deferred[k] = 0;
  }
  for (const uint32_t g : shared.ghosted) shared.deferred[g] = 0;
  shared.ghosted.clear();
}

}  // namespace virmal
