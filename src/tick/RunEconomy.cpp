#include "tick/Economy.h"

namespace virmal {

void RunEconomy(World& world, Rng& rng) {
  IncomeShares shares;
  for (int32_t i = 1; i <= world.N; ++i) {
    for (int32_t j = 1; j <= world.M; ++j) {
      CollectIncome(world, i, j, shares);
      ChooseCityAction(world, rng, i, j);
    }
  }
}

}  // namespace virmal
