#pragma once
// The combat pass: every campaign of the tick is fought out and closed.
#include "log/EventLog.h"
#include "world/Random.h"
#include "tick/parallel/RowGate.h"
#include "world/World.h"

namespace virmal {

// With a gate, the pass runs right behind the shared economy pass and waits
// for the rows each row's campaigns read.
void ResolveCampaigns(World& world, Rng& rng, EventLog& log, RowGate* gate = nullptr);
void CloseCampaign(World& world, int32_t i, int32_t j);
void SeizeCity(World& world, int32_t i, int32_t j);
void OccupyAbandonedCity(World& world, EventLog& log, int32_t i, int32_t j);
void BesiegeCity(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j);
void FightFieldBattle(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j);

// Shared by the siege and the storm that follows a won field battle.
void WriteSiegeHeader(World& world, EventLog& log, int32_t i, int32_t j);
void SiegeRound(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j);

}  // namespace virmal
