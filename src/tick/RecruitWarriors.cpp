#include <algorithm>

#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {

void RecruitWarriors(World& world, int32_t i, int32_t j) {
  Gostvo& city = world.Gos[i][j];
  const Gostvo& capital = world.CapitalOf(city);
  const Real u = OneMinusPercent(capital.TaxRate);  // 1 - T / 100
  const Real goldPrice = u * 3 + 1;
  const Real foodPrice = u * kThreeHalves + kOneHalf;

  // Rounded to nearest, not down: a city may recruit one warrior more than it can pay for.
  const int64_t byGold = Round(static_cast<Real>(city.Gold) / goldPrice);
  const int64_t byFood = Round(static_cast<Real>(city.Food) / foodPrice);
  const int64_t best = std::min(byGold, byFood);
  const int32_t recruits = best > 0 ? Low32(best) : 0;

  city.Warriors = WrapAdd(city.Warriors, recruits);
  city.Gold = WrapSub(city.Gold, Round(goldPrice * recruits));
  city.Food = WrapSub(city.Food, Round(foodPrice * recruits));
}

}  // namespace virmal
