#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {

bool BuildFortress(World& world, int32_t i, int32_t j) {
  const Gostvo& city = world.Gos[i][j];
  return BuildFortress(world, i, j, world.Gos[city.CapRow][city.CapCol].Size);
}

bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize) {
  Gostvo& city = world.Gos[i][j];
  const Gostvo& capital = world.CapitalOf(city);
  const Real u = OneMinusPercent(capital.TaxRate);  // 1 - T / 100
  // S / (N * M), the state's share of the map.
  const Real share = static_cast<Real>(stateSize) / static_cast<Real>(WrapMul(world.N, world.M));
  const Real nextLevel = WrapAdd(city.Fortress, 1);

  const Real goldBase = u * 75 + 25;
  const int64_t goldCost = Round((goldBase + share * 5) * nextLevel);
  const Real foodBase = u * 150 + 50;
  const Real foodNeed = nextLevel * (foodBase + share * 10);

  // Gold is tested against the rounded cost, food against the unrounded need.
  if (static_cast<int64_t>(city.Gold) < goldCost) return false;
  if (static_cast<Real>(city.Food) < foodNeed) return false;
  city.Fortress = WrapAdd(city.Fortress, 1);
  city.Gold = WrapSub(city.Gold, goldCost);
  city.Food = WrapSub(city.Food, Round(foodNeed));
  return true;
}

}  // namespace virmal
