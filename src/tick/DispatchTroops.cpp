#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

constexpr int32_t kRowStep[4] = {-1, 0, 0, 1};  // up, left, right, down
constexpr int32_t kColStep[4] = {0, -1, 1, 0};

void LaunchCampaign(World& world, Rng& rng, int32_t i, int32_t j, int32_t r, int32_t c) {
  Pohod& campaign = world.Pohody[i][j];
  Gostvo& home = world.Gos[i][j];
  campaign.Active = 1;
  campaign.TargetRow = r;
  campaign.TargetCol = c;
  const Real x = rng.Random(6);
  const Real kept = 1 - x / 100;
  campaign.Troops = Low32(Round(kept * home.Warriors));
  // The army leaves at once, before any fighting.
  home.Warriors = WrapSub(home.Warriors, campaign.Troops);
}

}  // namespace

void DispatchTroops(World& world, Rng& rng, int32_t i, int32_t j) {
  if (world.Gos[i][j].Warriors <= 0) return;
  const int d = static_cast<int>(rng.Random(4));
  SendTroops(world, rng, i, j, d, d);
}

void SendTroops(World& world, Rng& rng, int32_t i, int32_t j, int d, int d0) {
  const Gostvo& home = world.Gos[i][j];
  // Written as a loop; it tries the same directions as the recursive rule, at most four.
  for (;;) {
    const int32_t r = i + kRowStep[d];
    const int32_t c = j + kColStep[d];
    const bool onMap = r >= 1 && r <= world.N && c >= 1 && c <= world.M;
    if (onMap) {
      const Gostvo& neighbour = world.Gos[r][c];
      // States are told apart by their capital's position here, not by name.
      if (neighbour.CapRow != home.CapRow || neighbour.CapCol != home.CapCol) {
        LaunchCampaign(world, rng, i, j, r, c);
        return;
      }
    }
    d = (d + 1) % 4;
    if (d == d0) return;
  }
}

}  // namespace virmal
