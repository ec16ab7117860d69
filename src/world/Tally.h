#pragma once
// What a world amounts to after a tick: how many states, which one leads and
// whether one owns the map. Read by the leader pass, the window's box and
// chart, the summary line and the sweep's tables, so that they agree.
#include <cstdint>
#include <vector>

#include "world/World.h"

namespace virmal {

struct Tally {
  // Cities that others count into: a root of the allegiance pass with Size
  // above 0. A root need not be flagged as a capital (a cycle of capitals
  // resolves into one that is not), and it is a state all the same.
  int32_t states = 0;
  // The leader pass's rule: the capital with the largest Size, among equals
  // the last in row-major order; none when no city is flagged a capital.
  const Gostvo* leader = nullptr;
  int32_t leaderRow = 0, leaderCol = 0;
  int32_t leaderSize = 0;
  // One city's Size is the whole map's.
  bool over = false;
};

Tally TallyWorld(const World& world);

// The same tally read from the roots alone, for a world whose other cities
// all have Size 0 and whose roots all have Size 1 or more, as the allegiance
// pass leaves it: `cells` (row * kGridSide + column), in any order, the
// calls in any order, from Tally{} on. It holds the whole tally once some
// root is flagged a capital; with none, the leader may be a city of Size 0
// that is no root, and only TallyWorld finds it.
void TallyRoots(const World& world, const std::vector<uint32_t>& cells, Tally& tally);

}  // namespace virmal
