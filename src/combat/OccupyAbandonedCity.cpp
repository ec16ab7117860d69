/*
 * Takes a city without a fight: strips its capital status if it had one, logs the capture, then
 * hands the city over.
 */
#include "combat/Combat.h"

namespace virmal {

void OccupyAbandonedCity(World& world, EventLog& log, int32_t i, int32_t j) {
  const Pohod& campaign = world.Pohody[i][j];
  const Gostvo& attacker = world.Gos[i][j];
  Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  // The two texts place the coordinates differently.
  if (target.IsCapital) {
    target.IsCapital = false;
    log.OccupiedCapital(attacker.Name, target.Name, campaign.TargetRow, campaign.TargetCol);
  } else {
    log.OccupiedCity(attacker.Name, target.Name, campaign.TargetRow, campaign.TargetCol);
  }
  // Last, because the messages above still need the old target.Name.
  SeizeCity(world, i, j);
}

}  // namespace virmal
