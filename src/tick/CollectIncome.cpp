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
  Gostvo& city = world.Gos[i][j];
  if (!city.IsCapital) {
    // First, so that a city that is its own capital adds its tribute to itself.
    Gostvo& capital = world.CapitalOf(city);
    capital.Gold = WrapAdd(capital.Gold, income.TributeGold);
    capital.Food = WrapAdd(capital.Food, income.TributeFood);
  }
  city.Food = WrapAdd(city.Food, income.OwnFood);
  city.Gold = WrapAdd(city.Gold, income.OwnGold);
}

}  // namespace virmal
