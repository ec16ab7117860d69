#pragma once
// The draws of one city's economy turn, counted without making them, for the
// shared economy's walk. ChooseCityAction and DispatchTroops make them one by
// one; a test holds the two to the same count for every kind of turn.
#include <cstdint>

#include "tick/Economy.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

// What decides how many draws a turn makes besides its first draw: whether
// the city has warriors to dispatch, and whether any neighbour on the map
// belongs to another state, so that a dispatch finds a target.
constexpr uint8_t kHasWarriors = 1;
constexpr uint8_t kHasForeignNeighbour = 2;
constexpr uint8_t kMarches = kHasWarriors | kHasForeignNeighbour;

// Reads Warriors of the city and CapRow, CapCol of it and its four neighbours.
inline uint8_t MarchOf(const World& world, int32_t i, int32_t j) {
  const Gostvo& home = world.Gos[i][j];
  return static_cast<uint8_t>((home.Warriors > 0 ? kHasWarriors : 0) |
                              (HasForeignNeighbour(world, i, j) ? kHasForeignNeighbour : 0));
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

// `value` when it is below `from`, else `other`.
inline uint32_t PickIfAtLeastPlain(uint32_t value, uint64_t from, uint32_t other) {
  return value >= from ? other : value;
}

// The same as one conditional move on x86-64. The compiler makes the plain
// form a branch on a random draw, which the processor mispredicts for a third
// of the cities (BM_EconomyShared, built with the plain form, is markedly
// slower). Elsewhere the plain form, which the tests run on every build
// beside this one.
inline uint32_t PickIfAtLeast(uint32_t value, uint64_t from, uint32_t other) {
#if defined(__x86_64__)
  uint64_t v = value;
  __asm__("cmpq %[from], %[v]\n\tcmovaeq %[other], %[v]" : [v] "+r"(v) : [from] "r"(from), [other] "r"(uint64_t{other}) : "cc");
  return static_cast<uint32_t>(v);
#else
  return PickIfAtLeastPlain(value, from, other);
#endif
}

// The generator's state after the turn of a city whose turn starts from
// `state`: one draw for the action; on a dispatch with warriors one for the
// direction, and one for the army's loss when there is a target. Where a
// dispatch would leave the state is worked out beside the first draw, and the
// draw then only picks between the two, so that no branch waits on a draw.
template <uint32_t (*Pick)(uint32_t, uint64_t, uint32_t) = PickIfAtLeast>
inline uint32_t StateAfterTurn(uint32_t state, uint8_t march) {
  using namespace turn_draws;
  const uint32_t marches = 0u - static_cast<uint32_t>(march == kMarches);
  const uint32_t directs = (0u - static_cast<uint32_t>(march & kHasWarriors)) & ~marches;
  const uint32_t dispatched = ((state * kA2 + kC2) & directs) | ((state * kA3 + kC3) & marches);
  // A city without warriors makes one draw whatever it draws.
  const uint64_t dispatchFrom = (march & kHasWarriors) != 0 ? kDispatchFrom : uint64_t{1} << 32;
  return Pick(state * kA1 + 1, dispatchFrom, dispatched);
}

}  // namespace virmal
