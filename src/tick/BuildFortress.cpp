#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {
namespace {

// What a level costs in gold and needs in food at a tax rate T before the
// state's share is added, with u = 1 - T / 100.
constexpr Real GoldBase(int64_t tax) {
  const Real u = OneMinusPercent(tax);
  return u * 75 + 25;
}
constexpr Real FoodBase(int64_t tax) {
  const Real u = OneMinusPercent(tax);
  return u * 150 + 50;
}

}  // namespace

bool BuildFortress(World& world, int32_t i, int32_t j) {
  const Gostvo& city = world.Gos[i][j];
  return BuildFortress(world, i, j, world.Gos[city.CapRow][city.CapCol].Size);
}

bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize) {
  const Gostvo& city = world.Gos[i][j];
  return BuildFortress(world, i, j, stateSize, city.Gold, city.Food);
}

bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize, int32_t gold, int32_t food) {
  Gostvo& city = world.Gos[i][j];
  const Gostvo& capital = world.CapitalOf(city);
  // S / (N * M), the state's share of the map.
  const Real share = static_cast<Real>(stateSize) / static_cast<Real>(WrapMul(world.N, world.M));
  const int32_t level = WrapAdd(city.Fortress, 1);
  const Real nextLevel = level;

  const Real goldBase = PerPercent<GoldBase>(capital.TaxRate);
  const int64_t goldCost = RoundProduct(goldBase + share * 5, level);
  // Gold is tested against the rounded cost, food against the unrounded need.
#if VIRMAL_NATIVE_EXTENDED
  // Both tests made, and the charge masked by their outcome, with no branch:
  // whether a city can afford its level is near a coin toss, and its
  // mispredictions cost the one-thread economy a tenth of its time
  // (BM_TickPasses, economy against the passes left as they were).
  const Real foodBase = PerPercent<FoodBase>(capital.TaxRate);
  const Real foodNeed = nextLevel * (foodBase + share * 10);
  const bool built = (static_cast<int64_t>(gold) >= goldCost) & (static_cast<Real>(food) >= foodNeed);
  const int64_t charged = -static_cast<int64_t>(built);
  city.Fortress = WrapAdd(city.Fortress, static_cast<int64_t>(built));
  city.Gold = WrapSub(city.Gold, goldCost & charged);
  city.Food = WrapSub(city.Food, Round(foodNeed) & charged);
  return built;
#else
  // The need only once the gold is there: most cities lack it, and the
  // software type, whose operations may throw, cannot leave it out itself.
  if (static_cast<int64_t>(gold) < goldCost) return false;
  const Real foodBase = PerPercent<FoodBase>(capital.TaxRate);
  const Real foodNeed = nextLevel * (foodBase + share * 10);
  if (static_cast<Real>(food) < foodNeed) return false;
  city.Fortress = WrapAdd(city.Fortress, 1);
  city.Gold = WrapSub(city.Gold, goldCost);
  city.Food = WrapSub(city.Food, Round(foodNeed));
  return true;
#endif
}

}  // namespace virmal
