#include <algorithm>
#include <cstdint>

#include "combat/Combat.h"
#include "world/Numbers.h"

namespace virmal {

void WriteSiegeHeader(World& world, EventLog& log, int32_t i, int32_t j) {
  const Pohod& campaign = world.Pohody[i][j];
  const Gostvo& attacker = world.Gos[i][j];
  const Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  log.SiegeBegins(attacker.Name, target.Name, campaign.Troops, target.Warriors, target.Fortress);
}

void SiegeRound(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  const int32_t w = target.Warriors;
  const int32_t f = target.Fortress;
  const int32_t t = campaign.Troops;

  // W * (F + 1) in 64 bits: a wrapped 32-bit product would hand the defenders a
  // negative kill count. Past 2^31 - 1 the range stays at 2^31 - 1.
  const int64_t range = static_cast<int64_t>(w) * (static_cast<int64_t>(f) + 1);
  const uint32_t strikeRange = range > INT32_MAX ? static_cast<uint32_t>(INT32_MAX) : static_cast<uint32_t>(range);
  const int32_t attackersLost = std::min(static_cast<int32_t>(rng.Random(strikeRange)), t);

  const Real weight = static_cast<Real>(f) * kOneFifth + 1;
  const int64_t reach = RoundQuotient(t, weight);
  const int32_t defendersLost = std::min(static_cast<int32_t>(rng.Random(static_cast<uint32_t>(reach))), w);

  log.Kills(world.Gos[i][j].Name, defendersLost, target.Name, attackersLost);
  target.Warriors = WrapSub(target.Warriors, defendersLost);
  campaign.Troops = WrapSub(campaign.Troops, attackersLost);
}

void BesiegeCity(World& world, Rng& rng, EventLog& log, int32_t i, int32_t j) {
  Pohod& campaign = world.Pohody[i][j];
  const Gostvo& attacker = world.Gos[i][j];
  Gostvo& target = world.Gos[campaign.TargetRow][campaign.TargetCol];
  WriteSiegeHeader(world, log, i, j);
  for (int round = 1; round <= 20; ++round) {
    // Failure is tested first, so an empty army never takes an empty city.
    if (campaign.Troops <= 0) {
      campaign.Troops = 0;
      log.SiegeFailed(attacker.Name, target.Name);
      if (target.Warriors < 0) target.Warriors = 0;
      return;
    }
    if (target.Warriors <= 0) {
      if (target.IsCapital) {
        target.IsCapital = false;
        log.TookCapital(attacker.Name, target.Name, campaign.TargetRow, campaign.TargetCol);
      } else {
        log.TookCity(attacker.Name, campaign.TargetRow, campaign.TargetCol);
      }
      SeizeCity(world, i, j);
      return;
    }
    SiegeRound(world, rng, log, i, j);
  }
  // Undecided after 20 rounds: no message; the army is lost when the campaign closes.
}

}  // namespace virmal
