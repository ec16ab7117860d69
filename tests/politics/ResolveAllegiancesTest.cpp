// Allegiance chains after combat: hops, the hop limit and GHOST, colours and counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <random>
#include <string>

#include "politics/Politics.h"
#include "world/Tally.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::MakeWorld;

struct Pos {
  int32_t row;
  int32_t col;
};

// A colour of its own for every cell, so a test can tell whose colour a city took.
void PaintAndClearSizes(World& world) {
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      Gostvo& g = world.Gos[r][c];
      g.ColorR = r;
      g.ColorG = c;
      g.ColorB = 100 + r * world.M + c;
      g.Size = 0;  // the combat pass leaves every Size at 0
    }
  }
}

void PointAt(World& world, Pos from, Pos to) {
  world.Gos[from.row][from.col].CapRow = to.row;
  world.Gos[from.row][from.col].CapCol = to.col;
}

// The cell points at `root`, carries `name` and the root's colour as painted.
void ExpectCity(const World& world, Pos at, Pos root, const std::string& name) {
  SCOPED_TRACE("city (" + std::to_string(at.row) + ", " + std::to_string(at.col) + ")");
  const Gostvo& g = world.Gos[at.row][at.col];
  EXPECT_EQ(g.CapRow, root.row);
  EXPECT_EQ(g.CapCol, root.col);
  EXPECT_EQ(std::string(g.Name.View()), name);
  EXPECT_EQ(g.ColorR, root.row);
  EXPECT_EQ(g.ColorG, root.col);
  EXPECT_EQ(g.ColorB, 100 + root.row * world.M + root.col);
}

// Every root counts the cells pointing at it, every other cell 0, the sum N x M.
void ExpectCounts(const World& world) {
  int64_t sum = 0;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      int32_t pointing = 0;
      for (int32_t rr = 1; rr <= world.N; ++rr) {
        for (int32_t cc = 1; cc <= world.M; ++cc) {
          if (world.Gos[rr][cc].CapRow == r && world.Gos[rr][cc].CapCol == c) ++pointing;
        }
      }
      const Gostvo& g = world.Gos[r][c];
      const bool root = g.CapRow == r && g.CapCol == c;
      EXPECT_EQ(g.Size, root ? pointing : 0) << "Size of (" << r << ", " << c << ")";
      sum += g.Size;
    }
  }
  EXPECT_EQ(sum, static_cast<int64_t>(world.N) * world.M);
}

TEST(ResolveAllegiances, OneCityStatesMakeNoHops) {
  auto world = MakeWorld(2, 3);
  PaintAndClearSizes(*world);
  ResolveAllegiances(*world);
  for (int32_t r = 1; r <= 2; ++r) {
    for (int32_t c = 1; c <= 3; ++c) {
      ExpectCity(*world, {r, c}, {r, c}, "a" + std::to_string(r) + std::to_string(c));
      EXPECT_EQ(world->Gos[r][c].Size, 1);
      EXPECT_TRUE(world->Gos[r][c].IsCapital);
    }
  }
}

TEST(ResolveAllegiances, TwoCapitalsPointingAtEachOtherResolveToTheFirstScanned) {
  // X at (1,1) and Y at (1,2) took each other; W still points at Y.
  auto world = MakeWorld(1, 3);
  PaintAndClearSizes(*world);
  PointAt(*world, {1, 1}, {1, 2});
  PointAt(*world, {1, 2}, {1, 1});
  PointAt(*world, {1, 3}, {1, 2});
  world->Gos[1][1].IsCapital = false;
  world->Gos[1][2].IsCapital = false;
  world->Gos[1][3].IsCapital = false;
  ResolveAllegiances(*world);

  ExpectCity(*world, {1, 1}, {1, 1}, "a11");  // one hop, back onto itself
  ExpectCity(*world, {1, 2}, {1, 1}, "a12");  // no hop: keeps its own name
  ExpectCity(*world, {1, 3}, {1, 1}, "a11");  // hops on and takes X's name
  EXPECT_FALSE(world->Gos[1][1].IsCapital) << "a cycle's root is not flagged by the resolution";
  EXPECT_EQ(world->Gos[1][1].Size, 3);
  ExpectCounts(*world);
}

TEST(ResolveAllegiances, CityLeadingIntoACycleMakesTwentyHopsAndAGhost) {
  // Z (1,1) -> X (1,2) <-> Y (1,3); V (1,4) -> Y.
  auto world = MakeWorld(1, 4);
  PaintAndClearSizes(*world);
  PointAt(*world, {1, 1}, {1, 2});
  PointAt(*world, {1, 2}, {1, 3});
  PointAt(*world, {1, 3}, {1, 2});
  PointAt(*world, {1, 4}, {1, 3});
  for (int32_t c = 1; c <= 4; ++c) world->Gos[1][c].IsCapital = false;
  ResolveAllegiances(*world);

  ExpectCity(*world, {1, 1}, {1, 2}, "a12");    // twenty hops end on X; Z keeps X's former name
  ExpectCity(*world, {1, 2}, {1, 2}, "GHOST");  // X is made a root
  ExpectCity(*world, {1, 3}, {1, 2}, "a13");    // no hop: keeps its name, takes X's colour
  ExpectCity(*world, {1, 4}, {1, 2}, "GHOST");  // hops onto the ghost
  EXPECT_TRUE(world->Gos[1][2].IsCapital);
  EXPECT_FALSE(world->Gos[1][3].IsCapital);
  EXPECT_EQ(world->Gos[1][2].Size, 4);
  ExpectCounts(*world);
}

TEST(ResolveAllegiances, BothCoordinatesAreReadBeforeEitherIsWritten) {
  // X (1,1) and Y (2,2) point at each other across the diagonal; (1,2) is a
  // root that a hop writing the row before reading the column would land on.
  auto world = MakeWorld(2, 2);
  PaintAndClearSizes(*world);
  PointAt(*world, {1, 1}, {2, 2});
  PointAt(*world, {2, 2}, {1, 1});
  PointAt(*world, {2, 1}, {2, 2});
  world->Gos[1][1].IsCapital = false;
  world->Gos[2][2].IsCapital = false;
  world->Gos[2][1].IsCapital = false;
  ResolveAllegiances(*world);

  ExpectCity(*world, {1, 1}, {1, 1}, "a11");
  ExpectCity(*world, {1, 2}, {1, 2}, "a12");
  ExpectCity(*world, {2, 1}, {1, 1}, "a11");
  ExpectCity(*world, {2, 2}, {1, 1}, "a22");
  EXPECT_EQ(world->Gos[1][1].Size, 3);
  EXPECT_EQ(world->Gos[1][2].Size, 1);
  ExpectCounts(*world);
}

TEST(ResolveAllegiances, FallenCapitalsCitiesHopOnToTheConquerorsRoot) {
  // C (3,3) took B's capital (2,2) this tick, after B had taken A's capital (1,1).
  auto world = MakeWorld(3, 3);
  PaintAndClearSizes(*world);
  auto name = [&](Pos p, const char* text) { world->Gos[p.row][p.col].Name = StateName::From(text); };
  name({3, 3}, "cee");
  name({2, 2}, "bcap");  // the name the captor carried
  name({1, 1}, "bee");
  for (Pos p : {Pos{1, 2}, Pos{2, 1}}) {
    PointAt(*world, p, {1, 1});
    name(p, "aaa");
    world->Gos[p.row][p.col].IsCapital = false;
  }
  for (Pos p : {Pos{2, 3}, Pos{3, 2}}) {
    PointAt(*world, p, {2, 2});
    name(p, "bee");
    world->Gos[p.row][p.col].IsCapital = false;
  }
  PointAt(*world, {1, 1}, {2, 2});
  PointAt(*world, {2, 2}, {3, 3});
  world->Gos[1][1].IsCapital = false;
  world->Gos[2][2].IsCapital = false;
  ResolveAllegiances(*world);

  ExpectCity(*world, {1, 1}, {3, 3}, "cee");
  ExpectCity(*world, {1, 2}, {3, 3}, "cee");
  ExpectCity(*world, {2, 1}, {3, 3}, "cee");
  ExpectCity(*world, {2, 2}, {3, 3}, "bcap");  // its capital is a root: no hop, no new name
  ExpectCity(*world, {2, 3}, {3, 3}, "cee");
  ExpectCity(*world, {3, 2}, {3, 3}, "cee");
  ExpectCity(*world, {1, 3}, {1, 3}, "a13");
  ExpectCity(*world, {3, 1}, {3, 1}, "a31");
  EXPECT_EQ(world->Gos[3][3].Size, 7);
  ExpectCounts(*world);
}

TEST(ResolveAllegiances, ChainLongerThanTheHopLimitIsCutAtItsTwentiethHop) {
  // (1,1) -> (1,2) -> ... -> (1,27), a root 26 hops away.
  auto world = MakeWorld(1, 27);
  PaintAndClearSizes(*world);
  for (int32_t c = 1; c < 27; ++c) {
    PointAt(*world, {1, c}, {1, c + 1});
    world->Gos[1][c].IsCapital = false;
  }
  ResolveAllegiances(*world);

  ExpectCity(*world, {1, 1}, {1, 22}, "a122");
  ExpectCity(*world, {1, 22}, {1, 22}, "GHOST");
  EXPECT_TRUE(world->Gos[1][22].IsCapital);
  for (int32_t c = 2; c <= 20; ++c) ExpectCity(*world, {1, c}, {1, 22}, "GHOST");
  ExpectCity(*world, {1, 21}, {1, 22}, "a121");
  // The rest of the old chain still reaches the old root.
  for (int32_t c = 23; c <= 25; ++c) ExpectCity(*world, {1, c}, {1, 27}, "a127");
  ExpectCity(*world, {1, 26}, {1, 27}, "a126");
  ExpectCity(*world, {1, 27}, {1, 27}, "a127");
  EXPECT_EQ(world->Gos[1][22].Size, 22);
  EXPECT_EQ(world->Gos[1][27].Size, 5);
  ExpectCounts(*world);
}

// A chain or a cycle laid out along one row, its first cell scanned first.
struct LongChain {
  const char* label;
  bool cycle;         // the last cell points back at the first, else it is a root
  int32_t cells;      // map 1 x cells
  Pos root;           // where everything ends
  bool ghost;         // the root is flagged as a capital
  const char* first;  // the name the first cell ends with
  const char* end;    // the root's name afterwards
};
void PrintTo(const LongChain& p, std::ostream* os) { *os << p.label; }

class ResolveLongChain : public ::testing::TestWithParam<LongChain> {};

TEST_P(ResolveLongChain, HopLimitAndGhostRule) {
  const LongChain& p = GetParam();
  auto world = MakeWorld(1, p.cells);
  PaintAndClearSizes(*world);
  for (int32_t c = 1; c < p.cells; ++c) PointAt(*world, {1, c}, {1, c + 1});
  if (p.cycle) PointAt(*world, {1, p.cells}, {1, 1});
  for (int32_t c = 1; c <= p.cells; ++c) world->Gos[1][c].IsCapital = false;
  ResolveAllegiances(*world);

  const std::string endName = p.end;
  const Gostvo& root = world->Gos[p.root.row][p.root.col];
  EXPECT_EQ(std::string(root.Name.View()), endName);
  EXPECT_EQ(root.IsCapital, p.ghost);
  ExpectCity(*world, {1, 1}, p.root, p.first);
  for (int32_t c = 2; c <= p.cells; ++c) {
    if (c == p.root.col) continue;
    // The cell that points straight at the root makes no hop and keeps its name.
    const bool direct = p.cycle ? c == p.cells : c == p.cells - 1;
    ExpectCity(*world, {1, c}, p.root, direct ? "a1" + std::to_string(c) : endName);
  }
  EXPECT_EQ(root.Size, p.cells);
  ExpectCounts(*world);
}

INSTANTIATE_TEST_SUITE_P(
    ResolveAllegiances, ResolveLongChain,
    ::testing::Values(
        // (1,1) -> ... -> root: 19 hops end normally, with the root's name.
        LongChain{"ChainOf19Hops", false, 21, {1, 21}, false, "a121", "a121"},
        // 20 hops that end on a root still make it a ghost; the first cell keeps the former name.
        LongChain{"ChainOf20HopsEndingOnARoot", false, 22, {1, 22}, true, "a122", "GHOST"},
        // A cycle of 20 brings its first cell back to itself after 19 hops. Its last
        // hop copies its own name, which by then is the one taken at the hop before.
        LongChain{"CycleOf20", true, 20, {1, 1}, false, "a120", "a120"},
        // A cycle of 21 needs 20 hops: the first cell is the ghost itself.
        LongChain{"CycleOf21", true, 21, {1, 1}, true, "GHOST", "GHOST"}),
    [](const auto& info) { return std::string(info.param.label); });

// The form shared by rows against the whole pass, on worlds of chains and
// cycles of every length, capitals fallen and not: the blocks' steps in any
// order (here last block first) and of any size give the same world.
void ExpectSameWorld(const World& expected, const World& got) {
  for (int32_t r = 1; r <= expected.N; ++r) {
    for (int32_t c = 1; c <= expected.M; ++c) {
      SCOPED_TRACE("city (" + std::to_string(r) + ", " + std::to_string(c) + ")");
      const Gostvo& e = expected.Gos[r][c];
      const Gostvo& g = got.Gos[r][c];
      EXPECT_EQ(std::string(g.Name.View()), std::string(e.Name.View()));
      EXPECT_EQ(g.IsCapital, e.IsCapital);
      EXPECT_EQ(g.CapRow, e.CapRow);
      EXPECT_EQ(g.CapCol, e.CapCol);
      EXPECT_EQ(g.ColorR, e.ColorR);
      EXPECT_EQ(g.ColorG, e.ColorG);
      EXPECT_EQ(g.ColorB, e.ColorB);
      EXPECT_EQ(g.Size, e.Size);
    }
  }
}

void ResolveByRows(World& world, SharedAllegiances& shared, int32_t rowsPerBlock) {
  const auto blocks = static_cast<std::size_t>((world.N + rowsPerBlock - 1) / rowsPerBlock);
  shared.blocks.resize(std::max(shared.blocks.size(), blocks));
  for (std::size_t b = blocks; b-- > 0;) {
    const auto first = static_cast<int32_t>(b) * rowsPerBlock + 1;
    ResolveDirectAllegiances(world, first, std::min(first + rowsPerBlock - 1, world.N), shared, shared.blocks[b]);
  }
  ResolveDeferredAllegiances(world, shared, blocks);
}

TEST(ResolveAllegiancesByRows, GivesTheWholePassesWorld) {
  std::mt19937 random(2026);
  SharedAllegiances shared;  // one for every case: each leaves it ready for the next
  int ghosts = 0, leaders = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int32_t n = 1 + static_cast<int32_t>(random() % 12), m = 3 + static_cast<int32_t>(random() % 28);
    auto world = MakeWorld(n, m);
    PaintAndClearSizes(*world);
    // Most cities point at a few roots; the rest at any city, so that chains
    // run across rows both ways, long ones through one-after-another cells.
    // Or one chain in row-major order from the first city to a root at `end`:
    // ending 22 cities on, the first city's 20th hop makes a ghost of a city
    // after it that points at a root.
    const int kind = trial % 3;
    const int32_t end = std::min(18 + static_cast<int32_t>(random() % 9), n * m - 1);
    for (int32_t r = 1; r <= n; ++r) {
      for (int32_t c = 1; c <= m; ++c) {
        Gostvo& g = world->Gos[r][c];
        g.IsCapital = random() % 4 == 0;
        const int32_t index = (r - 1) * m + (c - 1);
        if (kind == 0 && random() % 3 != 0) {
          PointAt(*world, {r, c}, {1 + static_cast<int32_t>(random() % n), 1});
        } else if (kind == 1 && index < end) {
          PointAt(*world, {r, c}, c < m ? Pos{r, c + 1} : Pos{r + 1, 1});
        } else if (kind == 1 && index == end) {
          PointAt(*world, {r, c}, {r, c});
        } else {
          PointAt(*world, {r, c}, {1 + static_cast<int32_t>(random() % n), 1 + static_cast<int32_t>(random() % m)});
        }
      }
    }
    auto whole = std::make_unique<World>(*world);
    ResolveAllegiances(*whole);
    for (int32_t r = 1; r <= n; ++r) {
      for (int32_t c = 1; c <= m; ++c) ghosts += std::string(whole->Gos[r][c].Name.View()) == "GHOST";
    }
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(n) + " x " + std::to_string(m));
    const int32_t rowsPerBlock = 1 + static_cast<int32_t>(random() % 4);
    ResolveByRows(*world, shared, rowsPerBlock);
    ExpectSameWorld(*whole, *world);
    // The roots listed, and the ghosts made, tally the world as all its cities do.
    const Tally all = TallyWorld(*whole);
    Tally fromRoots;
    for (std::size_t b = static_cast<std::size_t>((n + rowsPerBlock - 1) / rowsPerBlock); b-- > 0;) {
      TallyRoots(*world, shared.blocks[b].roots, fromRoots);
    }
    TallyRoots(*world, shared.newRoots, fromRoots);
    EXPECT_EQ(fromRoots.states, all.states);
    EXPECT_EQ(fromRoots.over, all.over);
    if (fromRoots.leader != nullptr) {
      EXPECT_EQ(fromRoots.leaderRow, all.leaderRow);
      EXPECT_EQ(fromRoots.leaderCol, all.leaderCol);
      EXPECT_EQ(fromRoots.leaderSize, all.leaderSize);
      ++leaders;
    } else {
      EXPECT_EQ(all.leaderSize, 0);
    }
  }
  // The cases reach the rule they are for.
  EXPECT_GT(ghosts, 20);
  EXPECT_GT(leaders, 100);
  EXPECT_TRUE(std::all_of(shared.deferred.begin(), shared.deferred.end(), [](uint8_t f) { return f == 0; }));
}

}  // namespace
}  // namespace virmal
