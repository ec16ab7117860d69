#include <algorithm>

#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

// A warrior's price in gold and in food at a tax rate T, with u = 1 - T / 100.
constexpr Real GoldPrice(int64_t tax) {
  const Real u = OneMinusPercent(tax);
  return u * 3 + 1;
}
constexpr Real FoodPrice(int64_t tax) {
  const Real u = OneMinusPercent(tax);
  return u * kThreeHalves + kOneHalf;
}

}  // namespace

void RecruitWarriors(World& world, int32_t i, int32_t j) {
  const Gostvo& city = world.Gos[i][j];
  RecruitWarriors(world, i, j, city.Gold, city.Food);
}

void RecruitWarriors(World& world, int32_t i, int32_t j, int32_t gold, int32_t food) {
  Gostvo& city = world.Gos[i][j];
  const Gostvo& capital = world.CapitalOf(city);
  const Divisor goldPrice = PerPercentDivisor<GoldPrice>(capital.TaxRate);
  const Divisor foodPrice = PerPercentDivisor<FoodPrice>(capital.TaxRate);

  // Rounded to nearest, not down: a city may recruit one warrior more than it can pay for.
  const int64_t byGold = RoundQuotient(gold, goldPrice);
  const int64_t byFood = RoundQuotient(food, foodPrice);
  const int64_t best = std::min(byGold, byFood);
  const int32_t recruits = best > 0 ? Low32(best) : 0;

  city.Warriors = WrapAdd(city.Warriors, recruits);
  city.Gold = WrapSub(city.Gold, RoundProduct(goldPrice.value, recruits));
  city.Food = WrapSub(city.Food, RoundProduct(foodPrice.value, recruits));
}

}  // namespace virmal
