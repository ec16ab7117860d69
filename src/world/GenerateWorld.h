#pragma once
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

// Four characters with codes 166..255, first draw first.
StateName RandomName(Rng& rng);

// Fills every map city with a one-city state: 12 draws per city, row-major.
// N and M must already be set; the border and the campaign grid are untouched.
void GenerateWorld(World& world, Rng& rng);

}  // namespace virmal
