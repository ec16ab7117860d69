#pragma once
// The economy pass: every city earns or pays, then takes one action.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "tick/Income.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

void RunEconomy(World& world, Rng& rng);
void CollectIncome(World& world, int32_t i, int32_t j);
// The same within one pass, with the shares of the last state it met.
void CollectIncome(World& world, int32_t i, int32_t j, IncomeShares& shares);
void ChooseCityAction(World& world, Rng& rng, int32_t i, int32_t j);
// True when a level was built; false leaves the city untouched.
bool BuildFortress(World& world, int32_t i, int32_t j);
// The same with the capital's Size as it stood when the pass began, for the
// shared pass, whose later cities act while its last steps clear the sizes.
bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize);
void RecruitWarriors(World& world, int32_t i, int32_t j);
// The same two with the city's Gold and Food as they stood at its turn: the
// pass may act later, once other cities' tribute has reached the city, and
// charges the stocks as they are then, which comes to the same, as a field's
// additions and subtractions wrap in any order.
bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize, int32_t gold, int32_t food);
void RecruitWarriors(World& world, int32_t i, int32_t j, int32_t gold, int32_t food);

// A level's gold and food per step up, before the level multiplies them: they
// follow from the capital's tax rate and the state's size alone, so the
// cities of one state, mostly side by side, work them out once. Holds the
// last pair's, for one economy pass, which never writes the tax rates nor the
// map's sides. Only where a division is dear, as IncomeShares (bench/web).
struct FortressPrices {
  bool known = false;
  int32_t tax = 0;
  int32_t stateSize = 0;
  Real gold{};  // the gold base + S / (N * M) * 5
  Real food{};  // the food base + S / (N * M) * 10
};
// The same with the prices of the last state a pass met.
bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize, int32_t gold, int32_t food,
                   FortressPrices& prices);
void DispatchTroops(World& world, Rng& rng, int32_t i, int32_t j);
// Tries direction d, then the next ones in cyclic order until d0 comes round again.
void SendTroops(World& world, Rng& rng, int32_t i, int32_t j, int d, int d0);

// The four directions of a dispatch, in the order SendTroops tries them: up, left, right, down.
inline constexpr int32_t kRowStep[4] = {-1, 0, 0, 1};
inline constexpr int32_t kColStep[4] = {0, -1, 1, 0};
// How many rows a dispatch looks beyond its home's, and so how far from its
// home a campaign's target lies: the shared tick fights a row's campaigns
// while the economy still acts further down, and counts on it.
inline constexpr int32_t kTargetReach = 1;
// Iterators rather than ranges: the browser build's standard library has no std::ranges algorithms.
static_assert(std::all_of(std::begin(kRowStep), std::end(kRowStep),
                          [](int32_t step) { return step >= -kTargetReach && step <= kTargetReach; }));

// Whether any neighbour on the map belongs to another state, without a
// branch: the cells around the map are part of the grid, so reading them is
// safe, and off the map they count for nothing. Most dispatches find no
// target, and this answers them at a fifth of the search's instructions
// (bench/speed). Reads CapRow, CapCol of the city and its four neighbours.
inline bool HasForeignNeighbour(const World& world, int32_t i, int32_t j) {
  const Gostvo& home = world.Gos[i][j];
  auto differs = [&home](const Gostvo& n) { return (n.CapRow != home.CapRow) | (n.CapCol != home.CapCol); };
  return ((i > 1) & differs(world.Gos[i - 1][j])) | ((j > 1) & differs(world.Gos[i][j - 1])) |
         ((j < world.M) & differs(world.Gos[i][j + 1])) | ((i < world.N) & differs(world.Gos[i + 1][j]));
}

// The first neighbour of another state in the order SendTroops tries them;
// false when every neighbour on the map belongs to the home's own state.
// Inline, as it runs for a third of the cities of every tick.
inline bool FindTarget(const World& world, int32_t i, int32_t j, int d, int d0, int32_t& r, int32_t& c) {
  const Gostvo& home = world.Gos[i][j];
  // Written as a loop; it tries the same directions as the recursive rule, at most four.
  for (;;) {
    r = i + kRowStep[d];
    c = j + kColStep[d];
    const bool onMap = r >= 1 && r <= world.N && c >= 1 && c <= world.M;
    if (onMap) {
      const Gostvo& neighbour = world.Gos[r][c];
      // States are told apart by their capital's position here, not by name.
      if (neighbour.CapRow != home.CapRow || neighbour.CapCol != home.CapCol) return true;
    }
    d = (d + 1) % 4;
    if (d == d0) return false;
  }
}

// Sends all but x per cent of the home's warriors against (r, c).
void LaunchCampaign(World& world, int32_t i, int32_t j, int32_t r, int32_t c, uint32_t x);

}  // namespace virmal
