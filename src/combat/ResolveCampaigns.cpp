#include "combat/Combat.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

// Inlined into the pass, which closes every cell of the map: a call per cell
// cost as much as the closing.
inline void Close(World& world, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  if (campaign.Active != 0) {
    Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
    // An army still facing another name is lost; armies never return home.
    if (target.Name == world.Gos[i][j].Name) target.Warriors = WrapAdd(target.Warriors, campaign.Troops);
  }
  campaign = Pohod{};
}

// The campaign from (i, j) against its target. Same name means same side:
// the army reinforces when the campaign closes.
inline void Engage(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  const Pohod& campaign = world.Pohody[i][j];
  const Gostvo& attacker = world.Gos[i][j];
  const Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  if (target.Name == attacker.Name) return;
  const Pohod& counter = world.Pohody[campaign.TargetRow][campaign.TargetCol];
  const bool countered = counter.Active == 1 && counter.TargetRow == i && counter.TargetCol == j;
  if (countered) {
    FightFieldBattle(world, rng, log, i, j);
  } else if (target.Warriors == 0) {
    OccupyAbandonedCity(world, log, i, j);
  } else {
    BesiegeCity(world, rng, log, i, j);
  }
}

}  // namespace

void ResolveCampaigns(World& world, Rng& rng, EventLog& log) {
  for (int32_t i = 1; i <= world.N; ++i) ResolveCampaignsOnRow(world, rng, log, i);
}

void ResolveCampaignsOnRow(World& world, Rng& rng, EventLog& log, int32_t row) {
  for (int32_t j = 1; j <= world.M; ++j) {
    if (world.Pohody[row][j].Active != 0) Engage(world, rng, log, row, j);
    Close(world, row, j);
  }
}

void ResolveCampaignsAt(World& world, Rng& rng, EventLog& log, int32_t row, const uint8_t* cols, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    // Behind the shared economy the campaign record, then its target, reach
    // this core from another's: asked for a few campaigns ahead, they come
    // meanwhile.
    if (k + 4 < count) {
      __builtin_prefetch(&world.Pohody[row][cols[k + 4]]);
      __builtin_prefetch(&world.Gos[row][cols[k + 4]]);
    }
    if (k + 2 < count) {
      const Pohod& next = world.Pohody[row][cols[k + 2]];
      __builtin_prefetch(&world.Gos[next.TargetRow][next.TargetCol]);
      __builtin_prefetch(&world.Pohody[next.TargetRow][next.TargetCol]);
    }
    Engage(world, rng, log, row, cols[k]);
    Close(world, row, cols[k]);
  }
}

void CloseCampaign(World& world, int32_t i, int32_t j) { Close(world, i, j); }

void SeizeCity(World& world, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  const Gostvo& attacker = world.Gos[i][j];
  Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  target.Name = attacker.Name;
  target.CapCol = attacker.CapCol;
  target.CapRow = attacker.CapRow;
  target.Warriors = campaign.Troops;
  campaign.Troops = 0;
}

}  // namespace virmal
