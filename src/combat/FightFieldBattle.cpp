#include <algorithm>

#include "combat/Combat.h"
#include "shell/LogTexts.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

using namespace texts;

void FieldRound(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  Pohod& counter = world.Pohody[campaign.TargetRow][campaign.TargetCol];
  const int32_t a = campaign.Troops;
  const int32_t d = counter.Troops;
  const int32_t attackersLost = std::min(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(d))), a);
  const int32_t defendersLost = std::min(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(a))), d);
  WriteKills(log, world.Gos[i][j].Name, defendersLost, world.Gos[campaign.TargetRow][campaign.TargetCol].Name,
             attackersLost);
  counter.Troops = WrapSub(counter.Troops, defendersLost);
  campaign.Troops = WrapSub(campaign.Troops, attackersLost);
}

}  // namespace

void FightFieldBattle(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  const Pohod& counter = world.Pohody[campaign.TargetRow][campaign.TargetCol];
  const Gostvo& attacker = world.Gos[i][j];
  Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];

  log.Put(kBattleOpen.View()).Put(attacker.Name).Put(kAttacked.View()).Put(target.Name).Put(kFieldBut.View())
      .Put(target.Name).Put(kFieldSent.View()).EndLine();
  log.Put(kStrengthOf.View()).Put(attacker.Name).Put(kDash.View()).Put(campaign.Troops).EndLine();
  log.Put(kStrengthOf.View()).Put(target.Name).Put(kDash.View()).Put(counter.Troops).EndLine();

  for (int round = 1; round <= 20; ++round) {
    if (campaign.Troops <= 0) {
      campaign.Troops = 0;
      log.Put(kOutcomeOpen.View()).Put(attacker.Name).Put(kBattleLost.View()).Put(target.Name)
          .Put(kOutcomeTail.View()).EndLine();
      return;
    }
    if (counter.Troops <= 0) {
      // The defending army is gone: the same round goes on to storm the city.
      log.Put(kOutcomeOpen.View()).Put(attacker.Name).Put(kTook.View()).Put(campaign.TargetRow).Put(" ")
          .Put(campaign.TargetCol).Put(kOutcomeTail.View()).EndLine();
      WriteSiegeHeader(world, log, i, j);
      if (target.Warriors <= 0) {
        log.Put(kFallOpen.View()).Put(attacker.Name);
        if (target.IsCapital) {
          target.IsCapital = false;
          log.Put(kTookCapital.View()).Put(target.Name).Put(" ");
        } else {
          log.Put(kTook.View());
        }
        log.Put(campaign.TargetRow).Put(" ").Put(campaign.TargetCol).Put(kFallTail.View()).EndLine();
        SeizeCity(world, i, j);
        return;
      }
      SiegeRound(world, rng, log, i, j);
    }
    FieldRound(world, rng, log, i, j);
  }
  // Undecided: both armies keep what is left; the defenders fight on later in the pass.
}

}  // namespace virmal
