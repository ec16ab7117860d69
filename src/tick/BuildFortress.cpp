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
  FortressPrices prices;
  return BuildFortress(world, i, j, stateSize, gold, food, prices);
}

bool BuildFortress(World& world, int32_t i, int32_t j, int32_t stateSize, int32_t gold, int32_t food,
                   FortressPrices& prices) {
  Gostvo& city = world.Gos[i][j];
  const Gostvo& capital = world.CapitalOf(city);
  const int32_t level = WrapAdd(city.Fortress, 1);
  const Real nextLevel = level;
#if VIRMAL_NATIVE_EXTENDED
  // S / (N * M), the state's share of the map.
  const Real share = static_cast<Real>(stateSize) / static_cast<Real>(WrapMul(world.N, world.M));
  const Real goldBase = PerPercent<GoldBase>(capital.TaxRate);
  const int64_t goldCost = Round((goldBase + share * 5) * nextLevel);
  // Gold is tested against the rounded cost, food against the unrounded need.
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
  if (!prices.known || prices.tax != capital.TaxRate || prices.stateSize != stateSize) {
    const Real share = static_cast<Real>(stateSize) / static_cast<Real>(WrapMul(world.N, world.M));
    prices = {true, capital.TaxRate, stateSize, PerPercent<GoldBase>(capital.TaxRate) + share * 5,
              PerPercent<FoodBase>(capital.TaxRate) + share * 10};
  }
  // Gold is tested against the rounded cost, food against the unrounded need;
  // the need only once the gold is there: most cities lack it.
  const int64_t goldCost = RoundProduct(prices.gold, level);
  if (static_cast<int64_t>(gold) < goldCost) return false;
  const Real foodNeed = nextLevel * prices.food;
  if (static_cast<Real>(food) < foodNeed) return false;
  city.Fortress = WrapAdd(city.Fortress, 1);
  city.Gold = WrapSub(city.Gold, goldCost);
  city.Food = WrapSub(city.Food, Round(foodNeed));
  return true;
#endif
}

}  // namespace virmal
