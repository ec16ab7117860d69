/*
 * Raises negative garrisons to 0 and leaves the others alone; the whole-map form passes rows 1..N
 * to the ranged one.
 */
#include "combat/Combat.h"

namespace virmal {

void ClearNegativeWarriors(World& world) { ClearNegativeWarriors(world, 1, world.N); }

void ClearNegativeWarriors(World& world, int32_t first, int32_t last) {
  for (int32_t r = first; r <= last; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      int32_t& warriors = world.Gos[r][c].Warriors;
      if (warriors < 0) warriors = 0;
    }
  }
}

}  // namespace virmal
