#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {

void LaunchCampaign(World& world, int32_t i, int32_t j, int32_t r, int32_t c, uint32_t x) {
  Pohod& campaign = world.Pohody[i][j];
  Gostvo& home = world.Gos[i][j];
  campaign.Active = 1;
  campaign.TargetRow = r;
  campaign.TargetCol = c;
  const Real kept = OneMinusPercent(x);  // 1 - x / 100
  campaign.Troops = Low32(RoundProduct(kept, home.Warriors));
  // The army leaves at once, before any fighting.
  home.Warriors = WrapSub(home.Warriors, campaign.Troops);
}

void DispatchTroops(World& world, Rng& rng, int32_t i, int32_t j) {
  if (world.Gos[i][j].Warriors <= 0) return;
  const int d = static_cast<int>(rng.Random(4));
  SendTroops(world, rng, i, j, d, d);
}

void SendTroops(World& world, Rng& rng, int32_t i, int32_t j, int d, int d0) {
  // Only a necessary test, true for any d and d0 when the search finds a target.
  if (!HasForeignNeighbour(world, i, j)) return;
  int32_t r = 0, c = 0;
  if (FindTarget(world, i, j, d, d0, r, c)) LaunchCampaign(world, i, j, r, c, rng.Random(6));
}

}  // namespace virmal
