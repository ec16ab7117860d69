#include "tick/Economy.h"
#include "world/Numbers.h"

namespace virmal {

void CollectIncome(World& world, int32_t i, int32_t j) {
  Gostvo& city = world.Gos[i][j];
  if (city.IsCapital) {
    city.Gold = WrapAdd(city.Gold, city.GoldRate);
    city.Food = WrapAdd(city.Food, city.FoodRate);
    return;
  }
  // May be the city itself when it points at its own cell without being a capital.
  Gostvo& capital = world.CapitalOf(city);
  const Real size = capital.Size;
  const Real tax = capital.TaxRate;

  // (S / N) * M, not S / (N * M): a capital pays as soon as S * M exceeds N.
  Real factor = size / world.N;
  factor = factor * world.M;
  factor = 1 - factor;
  const Real taxShare = tax / 100;
  const Real tribute = factor * taxShare;
  capital.Gold = WrapAdd(capital.Gold, Round(tribute * city.GoldRate));
  capital.Food = WrapAdd(capital.Food, Round(tribute * city.FoodRate));

  const Real kept = 1 - tax / 100;
  // The size bonus uses GoldRate for both stocks; the product is a 32-bit field product.
  const Real bonusBase = WrapMul(capital.Size, city.GoldRate);
  const int64_t bonus = Round(bonusBase / 100);
  city.Food = WrapAdd(WrapAdd(Low32(Round(kept * city.FoodRate)), city.Food), bonus);
  city.Gold = WrapAdd(WrapAdd(Low32(Round(kept * city.GoldRate)), city.Gold), bonus);
}

}  // namespace virmal
