#pragma once
// The economy pass: every city earns or pays, then takes one action.
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

void RunEconomy(World& world, Rng& rng);
void CollectIncome(World& world, int32_t i, int32_t j);
void ChooseCityAction(World& world, Rng& rng, int32_t i, int32_t j);
// True when a level was built; false leaves the city untouched.
bool BuildFortress(World& world, int32_t i, int32_t j);
void RecruitWarriors(World& world, int32_t i, int32_t j);
void DispatchTroops(World& world, Rng& rng, int32_t i, int32_t j);
// Tries direction d, then the next ones in cyclic order until d0 comes round again.
void SendTroops(World& world, Rng& rng, int32_t i, int32_t j, int d, int d0);

}  // namespace virmal
