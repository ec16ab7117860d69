/*
 * Settles one city's income: computes it from the Size of its capital, then pays any tribute
 * before the city's own share.
 */
#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {

void CollectIncome(World& world, int32_t i, int32_t j) {
  IncomeShares shares;
  CollectIncome(world, i, j, shares);
}

void CollectIncome(World& world, int32_t i, int32_t j, IncomeShares& shares) {
  const Gostvo& home = world.Gos[i][j];
  const Income income = ComputeIncome(world, i, j, world.Gos[home.CapRow][home.CapCol].Size, shares);
  PayIncome(world, i, j, income);
}

}  // namespace virmal
