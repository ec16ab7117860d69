// Every real formula the passes evaluate, written once for any number type
// in the passes' own order of operations, run with the x87's long double and
// with SoftExtended over the operands the passes meet: fixed-seed draws over
// each field's range and its extremes, and whole sweeps of the small domains
// where the ties and near-ties lie. Every intermediate value must have the same
// bits and every rounded amount the same value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "world/X87Compare.h"

namespace virmal::testing {
namespace {

#if VIRMAL_TEST_HAS_X87

template <typename R>
using C = Constants<R>;

// Income: tribute to the capital and the city's own income (tick/Income.h).
struct IncomeFormula {
  int32_t stateSize, n, m, tax, goldRate, foodRate;
  template <typename R>
  void operator()(R, Trace& out) const {
    const R size = stateSize;
    const R taxReal = tax;
    R factor = size / n;
    factor = factor * m;
    factor = 1 - factor;
    const R taxShare = taxReal / 100;
    const R tribute = factor * taxShare;
    out(factor);
    out(tribute);
    out(Nearest(tribute * goldRate));
    out(Nearest(tribute * foodRate));
    const R kept = 1 - taxReal / 100;
    const R bonusBase = WrapMul(stateSize, goldRate);
    out(kept);
    out(Nearest(bonusBase / 100));
    out(Nearest(kept * foodRate));
    out(Nearest(kept * goldRate));
  }
  std::string Describe() const {
    return "size " + std::to_string(stateSize) + " map " + std::to_string(n) + "x" + std::to_string(m) + " tax " +
           std::to_string(tax) + " rates " + std::to_string(goldRate) + "/" + std::to_string(foodRate);
  }
};

// A fortress's gold cost and food need (tick/BuildFortress.cpp).
struct FortressFormula {
  int32_t tax, stateSize, n, m, fortress, food;
  template <typename R>
  void operator()(R, Trace& out) const {
    const R u = 1 - static_cast<R>(tax) / 100;
    const R share = static_cast<R>(stateSize) / static_cast<R>(WrapMul(n, m));
    const R nextLevel = WrapAdd(fortress, 1);
    const R goldBase = u * 75 + 25;
    out(Nearest((goldBase + share * 5) * nextLevel));
    const R foodBase = u * 150 + 50;
    const R foodNeed = nextLevel * (foodBase + share * 10);
    out(foodNeed);
    out(int64_t{static_cast<R>(food) < foodNeed});
    out(Nearest(foodNeed));
  }
  std::string Describe() const {
    return "tax " + std::to_string(tax) + " size " + std::to_string(stateSize) + " map " + std::to_string(n) + "x" +
           std::to_string(m) + " fortress " + std::to_string(fortress) + " food " + std::to_string(food);
  }
};

// Recruits and their price (tick/RecruitWarriors.cpp).
struct RecruitFormula {
  int32_t tax, gold, food;
  template <typename R>
  void operator()(R, Trace& out) const {
    const R u = 1 - static_cast<R>(tax) / 100;
    const R goldPrice = u * 3 + 1;
    const R foodPrice = u * C<R>::ThreeHalves() + C<R>::Half();
    const int64_t byGold = Nearest(static_cast<R>(gold) / goldPrice);
    const int64_t byFood = Nearest(static_cast<R>(food) / foodPrice);
    out(byGold);
    out(byFood);
    const int64_t best = std::min(byGold, byFood);
    const int32_t recruits = best > 0 ? Low32(best) : 0;
    out(Nearest(goldPrice * recruits));
    out(Nearest(foodPrice * recruits));
  }
  std::string Describe() const {
    return "tax " + std::to_string(tax) + " gold " + std::to_string(gold) + " food " + std::to_string(food);
  }
};

// The army that leaves on a campaign (tick/DispatchTroops.cpp).
struct DispatchFormula {
  int32_t warriors;
  uint32_t x;
  template <typename R>
  void operator()(R, Trace& out) const {
    const R kept = 1 - static_cast<R>(x) / 100;
    out(int64_t{Low32(Nearest(kept * warriors))});
  }
  std::string Describe() const { return "warriors " + std::to_string(warriors) + " x " + std::to_string(x); }
};

// A siege round's reach (combat/BesiegeCity.cpp).
struct SiegeFormula {
  int32_t fortress, troops;
  template <typename R>
  void operator()(R, Trace& out) const {
    const R weight = static_cast<R>(fortress) * C<R>::Fifth() + 1;
    out(weight);
    out(Nearest(static_cast<R>(troops) / weight));
  }
  std::string Describe() const { return "fortress " + std::to_string(fortress) + " troops " + std::to_string(troops); }
};

// A capital's share in the revolt test (politics/CheckRevolts.cpp).
struct RevoltFormula {
  int32_t size, n, m;
  template <typename R>
  void operator()(R, Trace& out) const {
    R share = static_cast<R>(size) / static_cast<R>(WrapMul(n, m));
    share = share * 50;
    out(share);
    out(Nearest(share));
  }
  std::string Describe() const {
    return "size " + std::to_string(size) + " map " + std::to_string(n) + "x" + std::to_string(m);
  }
};

// The scatter's spread (politics/CheckRevolts.cpp): the x87's root, the integers' root.
struct SquareRootFormula {
  int32_t n;
  void operator()(X87, Trace& out) const { out(Nearest(std::sqrt(static_cast<X87>(n)))); }
  void operator()(SoftExtended, Trace& out) const { out(RoundedSquareRoot(n)); }
  std::string Describe() const { return "n " + std::to_string(n); }
};

// The window's layout (window/Layout.cpp).
struct LayoutFormula {
  int32_t screenHeight, monitorWidth;
  template <typename R>
  void operator()(R, Trace& out) const {
    const int32_t h = static_cast<int32_t>(Nearest(static_cast<R>(screenHeight) * C<R>::NinetySevenHundredths())) - 10;
    out(int64_t{h});
    out(Nearest(static_cast<R>(h) / 40));
    out(Nearest(static_cast<R>(monitorWidth) / 10));
  }
  std::string Describe() const {
    return "screen " + std::to_string(screenHeight) + " monitor " + std::to_string(monitorWidth);
  }
};

template <typename Formula>
void Compare(SideBySide& check, const Formula& f) {
  check.Compare([&f](auto zero, Trace& out) { f(zero, out); }, [&f] { return f.Describe(); });
}

struct FormulaRow {
  const char* name;
  void (*run)(Operands&, SideBySide&);
};

int32_t MapSide(Operands& g) { return static_cast<int32_t>(g.In(1, 200)); }
int32_t Tax(Operands& g) { return static_cast<int32_t>(g.In(0, 100)); }
int32_t Rate(Operands& g) { return static_cast<int32_t>(g.In(1, 100)); }
// A field: mostly of everyday size, sometimes anywhere in 32 bits.
int32_t Stock(Operands& g) { return g.In(0, 3) == 0 ? g.Int32() : static_cast<int32_t>(g.In(-1000, 1000000)); }

const FormulaRow kFormulaRows[] = {
    {"IncomeOverEveryField", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 600000; ++k) {
         const int32_t n = MapSide(g), m = MapSide(g);
         const int32_t size = g.In(0, 9) == 0 ? g.Int32() : static_cast<int32_t>(g.In(0, n * m));
         Compare(check, IncomeFormula{size, n, m, Tax(g), Rate(g), Rate(g)});
       }
     }},
    // Every tax and rate for the sizes of a few maps, where tributes land on halves.
    {"IncomeEveryTaxAndRate", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 40; ++k) {
         const int32_t n = MapSide(g), m = MapSide(g);
         const int32_t size = static_cast<int32_t>(g.In(1, n * m));
         for (int32_t tax = 0; tax <= 100; ++tax)
           for (int32_t rate = 1; rate <= 100; ++rate) Compare(check, IncomeFormula{size, n, m, tax, rate, 101 - rate});
       }
     }},
    {"FortressOverEveryField", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 500000; ++k) {
         const int32_t n = MapSide(g), m = MapSide(g);
         const int32_t size = static_cast<int32_t>(g.In(0, n * m));
         // Levels from 0 up, next to 2^31 - 1 and, wrapped, from -2^31 on.
         const int64_t pick = g.In(0, 5);
         const int32_t fortress = pick == 0   ? static_cast<int32_t>(g.In(INT32_MAX - 1000, INT32_MAX))
                                  : pick == 1 ? static_cast<int32_t>(g.In(INT32_MIN, INT32_MIN + 1000))
                                              : static_cast<int32_t>(g.In(0, 2000));
         Compare(check, FortressFormula{Tax(g), size, n, m, fortress, Stock(g)});
       }
     }},
    {"FortressEveryTaxAndLevel", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 8; ++k) {
         const int32_t n = MapSide(g), m = MapSide(g);
         const int32_t size = static_cast<int32_t>(g.In(1, n * m));
         for (int32_t tax = 0; tax <= 100; ++tax)
           for (int32_t level = 0; level < 1000; ++level)
             Compare(check, FortressFormula{tax, size, n, m, level, static_cast<int32_t>(g.In(0, 200000))});
       }
     }},
    // Every tax against every stock up to 10,000: the 68.5 of tax 42 and its kind.
    {"RecruitEveryTaxAndStock", [](Operands&, SideBySide& check) {
       for (int32_t tax = 0; tax <= 100; ++tax)
         for (int32_t stock = 0; stock < 10000; ++stock) Compare(check, RecruitFormula{tax, stock, stock + 7});
     }},
    {"RecruitWideStocks", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 300000; ++k) Compare(check, RecruitFormula{Tax(g), Stock(g), Stock(g)});
     }},
    {"DispatchEveryDrawAndArmy", [](Operands& g, SideBySide& check) {
       for (uint32_t x = 0; x <= 5; ++x)
         for (int32_t warriors = 1; warriors <= 100000; ++warriors) Compare(check, DispatchFormula{warriors, x});
       for (int k = 0; k < 100000; ++k)
         Compare(check, DispatchFormula{g.Int32(), static_cast<uint32_t>(g.In(0, 5))});
     }},
    // Every level to 200 against every army to 2,000: 9 / 1.2 and its kind.
    {"SiegeEveryLevelAndArmy", [](Operands&, SideBySide& check) {
       for (int32_t fortress = 0; fortress < 200; ++fortress)
         for (int32_t troops = 1; troops <= 2000; ++troops) Compare(check, SiegeFormula{fortress, troops});
     }},
    {"SiegeWide", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 300000; ++k) {
         // Wrapped levels are negative; -5 alone would make the weight 0.
         int32_t fortress = g.Coin() ? static_cast<int32_t>(g.In(0, INT32_MAX)) : g.Int32();
         if (fortress == -5) fortress = -6;
         const int32_t troops = g.Coin() ? static_cast<int32_t>(g.In(1, INT32_MAX)) : static_cast<int32_t>(g.In(1, 100000));
         Compare(check, SiegeFormula{fortress, troops});
       }
     }},
    {"RevoltShare", [](Operands& g, SideBySide& check) {
       for (int k = 0; k < 300000; ++k) {
         const int32_t n = MapSide(g), m = MapSide(g);
         Compare(check, RevoltFormula{static_cast<int32_t>(g.In(0, n * m)), n, m});
       }
       // Every size of a few maps: shares of exactly k + 0.5.
       for (const int32_t side : {1, 2, 10, 20, 100, 200})
         for (int32_t size = 0; size <= side * side; ++size) Compare(check, RevoltFormula{size, side, side});
     }},
    // Next to every square and every r^2 + r, where the root is nearest a half.
    {"SquareRootNearHalves", [](Operands& g, SideBySide& check) {
       for (int64_t r = 1; r <= 46341; ++r) {
         for (const int64_t n : {r * r - 1, r * r, r * r + 1, r * r + r - 1, r * r + r, r * r + r + 1}) {
           if (n >= 1 && n <= INT32_MAX) Compare(check, SquareRootFormula{static_cast<int32_t>(n)});
         }
       }
       for (int k = 0; k < 500000; ++k) Compare(check, SquareRootFormula{static_cast<int32_t>(g.In(1, INT32_MAX))});
     }},
    {"LayoutEveryScreen", [](Operands&, SideBySide& check) {
       for (int32_t pixels = 1; pixels <= 20000; ++pixels) Compare(check, LayoutFormula{pixels, pixels});
     }},
};

class Formulas : public ::testing::TestWithParam<FormulaRow> {};

TEST_P(Formulas, GiveTheX87sValues) {
  const FormulaRow& row = GetParam();
  Operands g(0xF0F0F0u);
  SideBySide check;
  row.run(g, check);
  EXPECT_GT(check.Compared(), 0);
  EXPECT_EQ(check.Differing(), 0) << check.Differing() << " of " << check.Compared() << " operand sets differ:\n"
                                  << check.Described();
}

INSTANTIATE_TEST_SUITE_P(Passes, Formulas, ::testing::ValuesIn(kFormulaRows),
                         [](const auto& info) { return std::string(info.param.name); });

#else

TEST(Formulas, NeedTheX87ToCompareWith) { GTEST_SKIP() << "long double is not the x87's 80-bit type here"; }

#endif

}  // namespace
}  // namespace virmal::testing
