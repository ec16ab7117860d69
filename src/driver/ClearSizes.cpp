/*
 * Zeroes Size over rows first..last, both included, touching no other field.
 */
#include "driver/RunTick.h"

namespace virmal {

void ClearSizes(World& world, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) world.Gos[i][j].Size = 0;
  }
}

}  // namespace virmal
