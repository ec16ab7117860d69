#include "combat/Combat.h"

namespace virmal {

void ClearNegativeWarriors(World& world) {
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      int32_t& warriors = world.Gos[r][c].Warriors;
      if (warriors < 0) warriors = 0;
    }
  }
}

}  // namespace virmal
