#pragma once
// Political change: allegiance chains resolved and states counted; revolts.
#include "log/EventLog.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

void ResolveAllegiances(World& world);
void CheckRevolts(World& world, Rng& rng, EventLog& log);
// City (tr, tc) passes to the rebel state whose capital is (i, j).
void JoinRebel(World& world, int32_t tr, int32_t tc, int32_t i, int32_t j);

}  // namespace virmal
