#pragma once
// One city's income, worked out apart from applying it, so that the shared
// economy pass can compute it on any thread. Inline: it runs for every city
// of every tick, and a call cost a tenth of a headless run.
#include <array>
#include <cstdint>

#include "world/Numbers.h"
#include "world/World.h"

namespace virmal {

// What one city's income moves. Fields wrap, so the amounts are 32-bit
// increments, and adding them in any order gives the same sums.
struct Income {
  uint32_t OwnGold = 0;
  uint32_t OwnFood = 0;
  // Goes to the city's capital just before its own income; nothing for a capital.
  uint32_t TributeGold = 0;
  uint32_t TributeFood = 0;
};

// The shares of a city's production that go to its capital and that it
// keeps: they follow from its capital's tax rate and its state's size alone,
// so the cities of one state, mostly side by side, work them out once. Holds
// the last state's, for one economy pass: the pass never writes the tax
// rates nor the map's sides, and each state's size it reads stays as the
// pass found it. Only where a division is dear: the software type ran a
// quarter faster with it, the x87 a tenth slower, for the compare and its
// 80-bit stores (bench/speed).
struct IncomeShares {
  int32_t capRow = -1;  // none yet
  int32_t capCol = -1;
  int32_t stateSize = 0;
  int32_t tax = 0;
  Real tribute{};
  Real kept{};
};

// Round((1 - T / 100) * r), what a city keeps of its rate r at a tax rate T:
// looked up for the tax rates 0 to 100 and the rates 1 to 100 a world is
// generated with, where the software type multiplies; any other pair is
// multiplied. Two of a city's four products (bench/web: a sixth of the
// page's income).
inline int64_t KeptOf(Real kept, int32_t tax, int32_t rate) {
  if constexpr (kDivisionIsDear) {
    using Table = std::array<std::array<int32_t, 100>, 101>;
    static const Table table = [] {
      Table t{};
      for (int32_t p = 0; p <= 100; ++p) {
        for (int32_t r = 1; r <= 100; ++r) t[p][r - 1] = static_cast<int32_t>(RoundProduct(OneMinusPercent(p), r));
      }
      return t;
    }();
    if (static_cast<uint32_t>(tax) <= 100 && static_cast<uint32_t>(rate) - 1 < 100) return table[tax][rate - 1];
  }
  return RoundProduct(kept, rate);
}

// Reads only fields the economy pass never writes. `stateSize` is the
// capital's Size, which the shared pass reads once and keeps for the city's
// fortress, as the sizes are cleared before every city has acted.
inline Income ComputeIncome(const World& world, int32_t i, int32_t j, int32_t stateSize, IncomeShares& shares) {
  const Gostvo& city = world.Gos[i][j];
  Income income;
  if (city.IsCapital) {
    income.OwnGold = static_cast<uint32_t>(city.GoldRate);
    income.OwnFood = static_cast<uint32_t>(city.FoodRate);
    return income;
  }
  Real tribute, kept;
  int32_t tax;
  if (kDivisionIsDear && city.CapRow == shares.capRow && city.CapCol == shares.capCol &&
      stateSize == shares.stateSize) {
    tribute = shares.tribute;
    kept = shares.kept;
    tax = shares.tax;
  } else {
    // May be the city itself when it points at its own cell without being a capital.
    const Gostvo& capital = world.Gos[city.CapRow][city.CapCol];
    const Real size = stateSize;
    // (S / N) * M, not S / (N * M): a capital pays as soon as S * M exceeds N.
    Real factor = size / world.N;
    factor = factor * world.M;
    factor = 1 - factor;
    const Real taxShare = Percent(capital.TaxRate);  // T / 100
    tribute = factor * taxShare;
    kept = OneMinusPercent(capital.TaxRate);  // 1 - T / 100
    tax = capital.TaxRate;
    if (kDivisionIsDear) shares = {city.CapRow, city.CapCol, stateSize, tax, tribute, kept};
  }
  income.TributeGold = static_cast<uint32_t>(RoundProduct(tribute, city.GoldRate));
  income.TributeFood = static_cast<uint32_t>(RoundProduct(tribute, city.FoodRate));

  // The size bonus uses GoldRate for both stocks; the product is a 32-bit field product.
  const uint32_t bonus = static_cast<uint32_t>(RoundHundredth(WrapMul(stateSize, city.GoldRate)));
  income.OwnFood = static_cast<uint32_t>(KeptOf(kept, tax, city.FoodRate)) + bonus;
  income.OwnGold = static_cast<uint32_t>(KeptOf(kept, tax, city.GoldRate)) + bonus;
  return income;
}

// Adds a city's income: first the tribute, so that a city that is its own
// capital adds its tribute to itself.
inline void PayIncome(World& world, int32_t i, int32_t j, const Income& income) {
  Gostvo& city = world.Gos[i][j];
  if (!city.IsCapital) {
    Gostvo& capital = world.Gos[city.CapRow][city.CapCol];
    capital.Gold = WrapAdd(capital.Gold, income.TributeGold);
    capital.Food = WrapAdd(capital.Food, income.TributeFood);
  }
  city.Food = WrapAdd(city.Food, income.OwnFood);
  city.Gold = WrapAdd(city.Gold, income.OwnGold);
}

inline Income ComputeIncome(const World& world, int32_t i, int32_t j, int32_t stateSize) {
  IncomeShares shares;
  return ComputeIncome(world, i, j, stateSize, shares);
}

inline Income ComputeIncome(const World& world, int32_t i, int32_t j) {
  const Gostvo& city = world.Gos[i][j];
  return ComputeIncome(world, i, j, world.Gos[city.CapRow][city.CapCol].Size);
}

}  // namespace virmal
