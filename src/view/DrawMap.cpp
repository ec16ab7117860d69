/*
 * Paints the cities in row-major order, straight from the world and without changing it.
 */
#include "view/View.h"

namespace virmal {

void DrawMap(const World& world, MapCanvas* canvas) {
  if (!canvas) return;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Gostvo& city = world.Gos[r][c];
      const Rgb color{static_cast<uint8_t>(city.ColorR), static_cast<uint8_t>(city.ColorG),
                      static_cast<uint8_t>(city.ColorB)};
      // Rows and columns count from 1: with CellW 10, column 3 covers x 20 to 29.
      canvas->DrawCell((c - 1) * world.CellW, (r - 1) * world.CellH, c * world.CellW, r * world.CellH, color,
                       city.IsCapital);
    }
  }
}

}  // namespace virmal
