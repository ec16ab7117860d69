#pragma once
// The combat pass: every campaign of the tick is fought out and closed.
#include <cstdint>

#include "log/EventLog.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

// Row-major, each home cell closed before the next: later campaigns see every
// capture made by earlier ones. A campaign reads and writes its home's row
// and its target's, kTargetReach rows away at most, and never reads nor
// writes Gold, Food or Size. Every Size to 0 is the tick driver's step.
void ResolveCampaigns(World& world, Rng& rng, EventLog& log);
// The pass one row at a time, for a driver that feeds it rows: every cell of
// `row`, or only the columns `cols` (left to right) when the caller knows
// that no other cell of the row has a campaign.
void ResolveCampaignsOnRow(World& world, Rng& rng, EventLog& log, int32_t row);
void ResolveCampaignsAt(World& world, Rng& rng, EventLog& log, int32_t row, const uint8_t* cols, int32_t count);
void CloseCampaign(World& world, int32_t i, int32_t j);
void SeizeCity(World& world, int32_t i, int32_t j);
void OccupyAbandonedCity(World& world, EventLog& log, int32_t i, int32_t j);
void BesiegeCity(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j);
void FightFieldBattle(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j);

// Shared by the siege and the storm that follows a won field battle.
void WriteSiegeHeader(World& world, EventLog& log, int32_t i, int32_t j);
void SiegeRound(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j);

// A garrison that a battle left below zero becomes 0. Run after the revolts,
// before the map is drawn: no pass in between reads Warriors (nor does the
// allegiance pass before them, so a team clears them in its row blocks).
void ClearNegativeWarriors(World& world);
// Rows first..last only.
void ClearNegativeWarriors(World& world, int32_t first, int32_t last);

}  // namespace virmal
