/*
 * Fights out two armies marching on each other's cities, for at most 20 rounds. The fight ends
 * early when the attacker is spent, or when both the opposing army and the garrison are gone and
 * the city changes hands. Troops are changed in place in the world, so each round tests what the
 * last one left.
 */
#include <algorithm>

#include "combat/Combat.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

void FieldRound(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  Pohod& counter = world.Pohody[campaign.TargetRow][campaign.TargetCol];
  const int32_t a = campaign.Troops;
  const int32_t d = counter.Troops;
  // The enemy's count sets the range of the draw and the side's own count caps the loss: with a =
  // 30 and d = 100, a draw of 45 costs 30. The attacker's loss is drawn first; swapping the draws
  // would change the run.
  const int32_t attackersLost = std::min(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(d))), a);
  const int32_t defendersLost = std::min(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(a))), d);
  log.Kills(world.Gos[i][j].Name, defendersLost, world.Gos[campaign.TargetRow][campaign.TargetCol].Name,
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

  log.FieldBattleBegins(attacker.Name, target.Name, campaign.Troops, counter.Troops);

  for (int round = 1; round <= 20; ++round) {
    // Tested before the defenders' army, so when both armies are spent the attack has failed.
    if (campaign.Troops <= 0) {
      campaign.Troops = 0;
      log.BattleLost(attacker.Name, target.Name);
      return;
    }
    if (counter.Troops <= 0) {
      // The defending army is gone: the same round goes on to storm the city.
      log.TookCity(attacker.Name, campaign.TargetRow, campaign.TargetCol);
      WriteSiegeHeader(world, log, i, j);
      if (target.Warriors <= 0) {
        if (target.IsCapital) {
          target.IsCapital = false;
          log.FellCapital(attacker.Name, target.Name, campaign.TargetRow, campaign.TargetCol);
        } else {
          log.FellCity(attacker.Name, campaign.TargetRow, campaign.TargetCol);
        }
        // Comes after the messages, since it overwrites target.Name with the attacker's.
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
