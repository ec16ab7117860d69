#pragma once
// The draws of one city's economy turn, counted without making them, for the
// shared economy's walk. ChooseCityAction and DispatchTroops make them one by
// one; a test holds the two to the same count for every kind of turn.
#include <cstdint>

#include "world/Random.h"
#include "world/World.h"

namespace virmal {

// What decides how many draws a turn makes besides its first draw: whether
// the city has warriors to dispatch, and whether any neighbour on the map
// belongs to another state, so that a dispatch finds a target.
constexpr uint8_t kHasWarriors = 1;
constexpr uint8_t kHasForeignNeighbour = 2;
constexpr uint8_t kMarches = kHasWarriors | kHasForeignNeighbour;

// FindTarget's answer to "is there any target at all", without branches: the
// cells around the map are part of the grid, so reading them is safe. Reads
// Warriors of the city and CapRow, CapCol of it and its four neighbours.
inline uint8_t MarchOf(const World& world, int32_t i, int32_t j) {
  const Gostvo& home = world.Gos[i][j];
  auto differs = [&home](const Gostvo& n) { return (n.CapRow != home.CapRow) | (n.CapCol != home.CapCol); };
  const bool foreign = ((i > 1) & differs(world.Gos[i - 1][j])) | ((j > 1) & differs(world.Gos[i][j - 1])) |
                       ((j < world.M) & differs(world.Gos[i][j + 1])) | ((i < world.N) & differs(world.Gos[i + 1][j]));
  return static_cast<uint8_t>((home.Warriors > 0 ? kHasWarriors : 0) | (foreign ? kHasForeignNeighbour : 0));
}

namespace turn_draws {
// The state one, two and three draws on, each straight from the state, so
// that the three multiplications run side by side.
constexpr uint32_t kA1 = Rng::kMultiplier;
constexpr uint32_t kA2 = kA1 * kA1;
constexpr uint32_t kA3 = kA2 * kA1;
constexpr uint32_t kC2 = kA1 + 1;
constexpr uint32_t kC3 = kA2 + kA1 + 1;
static_assert(Rng::Next(Rng::Next(0xDEADBEEFu)) == 0xDEADBEEFu * kA2 + kC2);
static_assert(Rng::Next(Rng::Next(Rng::Next(0xDEADBEEFu))) == 0xDEADBEEFu * kA3 + kC3);
// The action draw, Random(3), is 2 (dispatch) exactly from this state on.
constexpr uint32_t kDispatchFrom = 2863311531u;
static_assert(Rng::Scale(kDispatchFrom, 3) == 2 && Rng::Scale(kDispatchFrom - 1, 3) == 1);
}  // namespace turn_draws

// The generator's state after the turn of a city whose turn starts from
// `state`: one draw for the action; on a dispatch with warriors one for the
// direction, and one for the army's loss when there is a target. Where a
// dispatch would leave the state is worked out beside the first draw, and the
// draw then only picks between the two, with masks rather than a branch on a
// random draw, which the processor would mispredict for a third of the cities.
inline uint32_t StateAfterTurn(uint32_t state, uint8_t march) {
  using namespace turn_draws;
  const uint32_t marches = 0u - static_cast<uint32_t>(march == kMarches);
  const uint32_t directs = (0u - static_cast<uint32_t>(march & kHasWarriors)) & ~marches;
  const uint32_t dispatched = ((state * kA2 + kC2) & directs) | ((state * kA3 + kC3) & marches);
  const uint32_t first = state * kA1 + 1;
  // A city without warriors makes one draw whatever it draws.
  const uint32_t dispatches = 0u - static_cast<uint32_t>((first >= kDispatchFrom) & ((march & kHasWarriors) != 0));
  return (dispatched & dispatches) | (first & ~dispatches);
}

}  // namespace virmal
