#pragma once
// Political change: allegiance chains resolved and states counted; revolts.
#include <cstdint>
#include <vector>

#include "shell/EventLog.h"
#include "tick/Workers.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

void ResolveAllegiances(World& world);

// Scratch of the shared allegiance pass, one entry per cell index.
struct AllegianceScratch {
  std::vector<uint8_t> rootRow;
  std::vector<uint8_t> rootCol;
  std::vector<uint8_t> climbs;  // the city's own capital is not a root
};
// The same pass as ResolveAllegiances, byte for byte, shared by the threads of `workers`.
void ResolveAllegiancesInParallel(World& world, Workers& workers, AllegianceScratch& scratch);
void CheckRevolts(World& world, Rng& rng, EventLog& log);
// City (tr, tc) passes to the rebel state whose capital is (i, j).
void JoinRebel(World& world, int32_t tr, int32_t tc, int32_t i, int32_t j);

}  // namespace virmal
