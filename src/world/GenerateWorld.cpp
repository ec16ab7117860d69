/*
 * Builds the starting map from a single random stream, so reordering, adding or dropping a draw
 * changes every later city for the same seed.
 */
#include "world/GenerateWorld.h"

namespace virmal {

StateName RandomName(Rng& rng) {
  StateName name;
  name.size = 4;
  // The largest draw is 89, and 166 + 89 = 255 still fits a byte.
  for (int k = 0; k < 4; ++k) name.bytes[k] = static_cast<char>(166 + rng.Random(90));
  return name;
}

void GenerateWorld(World& world, Rng& rng) {
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      Gostvo& city = world.Gos[r][c];
      city.Name = RandomName(rng);
      city.IsCapital = true;
      // A capital has to point at its own cell, which the dump loader checks.
      city.CapCol = c;
      city.CapRow = r;
      city.Fortress = 0;
      city.Warriors = 0;
      city.Gold = static_cast<int32_t>(rng.Random(300));
      city.Food = static_cast<int32_t>(rng.Random(300));
      city.GoldRate = static_cast<int32_t>(rng.Random(100)) + 1;
      city.FoodRate = static_cast<int32_t>(rng.Random(100)) + 1;
      city.ColorR = static_cast<int32_t>(rng.Random(256));
      city.ColorG = static_cast<int32_t>(rng.Random(256));
      city.ColorB = static_cast<int32_t>(rng.Random(256));
      // Random(101) includes 100, so rates span 0 to 100.
      city.TaxRate = static_cast<int32_t>(rng.Random(101));
      city.Size = 1;
    }
  }
}

}  // namespace virmal
