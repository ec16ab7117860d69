#include "view/View.h"
#include "world/Numbers.h"

namespace virmal {

void DrawMap(World& world, TickState& tick, MapCanvas* canvas) {
  const int32_t mapSize = WrapMul(world.N, world.M);
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      Gostvo& city = world.Gos[r][c];
      if (city.Warriors < 0) city.Warriors = 0;
      if (city.Size == mapSize) {
        tick.GameOver = true;
        if (canvas) canvas->HidePause();
      }
      if (canvas) {
        const Rgb color{static_cast<uint8_t>(city.ColorR), static_cast<uint8_t>(city.ColorG),
                        static_cast<uint8_t>(city.ColorB)};
        canvas->DrawCell((c - 1) * world.CellW, (r - 1) * world.CellH, c * world.CellW, r * world.CellH, color,
                         city.IsCapital);
      }
      // Greater or equal: among equals the last capital in row-major order leads.
      if (city.IsCapital && city.Size >= tick.LeaderSize) {
        tick.LeaderSize = city.Size;
        world.BiggestName = city.Name;
      }
    }
  }
}

}  // namespace virmal
