#include "combat/Combat.h"
#include "shell/LogTexts.h"

namespace virmal {

void OccupyAbandonedCity(World& world, EventLog& log, int32_t i, int32_t j) {
  const Pohod& campaign = world.Pohody[i][j];
  const Gostvo& attacker = world.Gos[i][j];
  Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  using namespace texts;
  // The two texts place the coordinates differently.
  log.Put(kOccupyOpen.View()).Put(attacker.Name);
  if (target.IsCapital) {
    target.IsCapital = false;
    log.Put(kOccupyCapital.View()).Put(target.Name).Put(" ").Put(campaign.TargetRow).Put(" ")
        .Put(campaign.TargetCol).Put(kOccupyCapitalTail.View());
  } else {
    log.Put(kOccupyCity.View()).Put(target.Name).Put(kOccupyCityTook.View()).Put(campaign.TargetRow)
        .Put(" ").Put(campaign.TargetCol).Put(kOccupyCityTail.View());
  }
  log.EndLine();
  SeizeCity(world, i, j);
}

}  // namespace virmal
