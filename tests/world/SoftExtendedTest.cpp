// SoftExtended against the x87 itself, bit for bit: the raw operations on
// fixed-seed operands of every kind, with ties and near-ties made on purpose;
// rounding to an integer; the constants; and the values it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "world/X87Compare.h"

// The software type needs a 128-bit integer type: 64-bit CPUs only.
#if defined(__SIZEOF_INT128__)
#include "world/SoftExtended.h"

namespace virmal::testing {
namespace {

using Bits = SoftExtended::Bits;

// Values SoftExtended does not hold, and results that would need them.
TEST(SoftExtended, RefusesWhatTheSimulationNeverMeets) {
  const SoftExtended huge = SoftExtended::FromBits({0x7FFE, uint64_t{1} << 63});     // 2^16383
  const SoftExtended tiny = SoftExtended::FromBits({0x0001, uint64_t{1} << 63});     // 2^-16382
  const SoftExtended largest = SoftExtended::FromBits({0x7FFE, ~uint64_t{0}});
  const struct {
    const char* name;
    SoftExtended (*make)(SoftExtended huge, SoftExtended tiny, SoftExtended largest);
    const char* message;
  } rows[] = {
      {"one over zero", [](SoftExtended, SoftExtended, SoftExtended) { return SoftExtended(1) / SoftExtended(0); },
       "division by zero"},
      {"zero over zero", [](SoftExtended, SoftExtended, SoftExtended) { return SoftExtended(0) / SoftExtended(0); },
       "division by zero"},
      {"huge times two", [](SoftExtended h, SoftExtended, SoftExtended) { return h * 2; }, "too large"},
      {"largest plus largest", [](SoftExtended, SoftExtended, SoftExtended l) { return l + l; }, "too large"},
      {"largest plus half a unit, a tie rounded up", [](SoftExtended, SoftExtended, SoftExtended l) {
         return l + SoftExtended::FromBits({0x7FBE, uint64_t{1} << 63});
       },
       "too large"},
      {"huge over tiny", [](SoftExtended h, SoftExtended t, SoftExtended) { return h / t; }, "too large"},
      {"tiny halved", [](SoftExtended, SoftExtended t, SoftExtended) { return t / 2; }, "too small"},
      {"tiny times tiny", [](SoftExtended, SoftExtended t, SoftExtended) { return t * t; }, "too small"},
      {"three quarters of tiny", [](SoftExtended, SoftExtended t, SoftExtended) { return t * 3 / 4; }, "too small"},
      {"one and a half tiny minus tiny", [](SoftExtended, SoftExtended t, SoftExtended) { return t * 3 / 2 - t; },
       "too small"},
  };
  for (const auto& row : rows) {
    try {
      row.make(huge, tiny, largest);
      ADD_FAILURE() << row.name << ": no error";
    } catch (const std::range_error& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << row.name << ": " << e.what();
    }
  }
  // Their neighbours are fine.
  EXPECT_EQ((huge / 2).ToBits(), (Bits{0x7FFD, uint64_t{1} << 63}));
  EXPECT_EQ((tiny * 2).ToBits(), (Bits{0x0002, uint64_t{1} << 63}));
  EXPECT_EQ((tiny - tiny).ToBits(), (Bits{0, 0}));

  const struct {
    const char* name;
    Bits bits;
  } encodings[] = {{"subnormal", {0x0000, 1}},
                   {"pseudo-denormal", {0x0000, uint64_t{1} << 63}},
                   {"infinity", {0x7FFF, uint64_t{1} << 63}},
                   {"NaN", {0xFFFF, 0xC000000000000000ull}},
                   {"unnormal", {0x3FFF, 1}}};
  for (const auto& e : encodings) {
    EXPECT_THROW(SoftExtended::FromBits(e.bits), std::range_error) << e.name;
  }
  EXPECT_THROW(RoundedSquareRoot(-1), std::range_error);
}

TEST(SoftExtended, IntegersAreExact) {
  const struct {
    int64_t value;
    Bits bits;
  } rows[] = {{0, {0, 0}},
              {1, {0x3FFF, uint64_t{1} << 63}},
              {-1, {0xBFFF, uint64_t{1} << 63}},
              {100, {0x4005, 0xC800000000000000ull}},
              {INT32_MIN, {0xC01E, uint64_t{1} << 63}},
              {INT64_MAX, {0x403D, ~uint64_t{0} << 1}},
              {INT64_MIN, {0xC03E, uint64_t{1} << 63}}};
  for (const auto& row : rows) EXPECT_EQ(SoftExtended(row.value).ToBits(), row.bits) << row.value;
  EXPECT_EQ(SoftExtended(uint64_t{UINT64_MAX}).ToBits(), (Bits{0x403E, ~uint64_t{0}}));
  EXPECT_EQ(SoftExtended(uint32_t{UINT32_MAX}).ToBits(), (Bits{0x401E, 0xFFFFFFFF00000000ull}));
}

// Types of 32 bits or fewer are converted in 32 bits: each gives the bits of
// its value converted as a 64-bit integer, at every bit length and both ends.
TEST(SoftExtended, NarrowIntegersConvertAsTheirWideValues) {
  const auto wide = [](int64_t v) { return SoftExtended(v).ToBits(); };
  for (const int32_t v : {0, 1, -1, 2, -2, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    EXPECT_EQ(SoftExtended(v).ToBits(), wide(v)) << v;
  }
  for (const uint32_t v : {0u, 1u, 0x80000000u, UINT32_MAX}) EXPECT_EQ(SoftExtended(v).ToBits(), wide(v)) << v;
  EXPECT_EQ(SoftExtended(int16_t{-32768}).ToBits(), wide(-32768));
  EXPECT_EQ(SoftExtended(uint8_t{255}).ToBits(), wide(255));
  EXPECT_EQ(SoftExtended(true).ToBits(), wide(1));
  uint64_t s = 0x5EEDull;
  for (int k = 0; k < 100000; ++k) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    const auto v = static_cast<int32_t>(static_cast<uint32_t>(s >> 32) >> ((s >> 8) % 32));  // every length
    const int32_t signedV = (s & 1) ? v : static_cast<int32_t>(0u - static_cast<uint32_t>(v));
    ASSERT_EQ(SoftExtended(signedV).ToBits(), wide(signedV)) << signedV;
    ASSERT_EQ(SoftExtended(static_cast<uint32_t>(v)).ToBits(), wide(static_cast<uint32_t>(v))) << v;
  }
}

// The first lines where 64-bit and 128-bit reals part from the x87.
TEST(SoftExtended, TheTiesThatOtherFormatsRoundTheOtherWay) {
  const SoftExtended fifth = SoftExtended(1) / 5;
  EXPECT_EQ(fifth.ToBits(), (Bits{0x3FFC, 0xCCCCCCCCCCCCCCCDull}));
  // A siege's reach: 9 / (0.2 * 1 + 1) is 7.4999999999999999996, so 7.
  EXPECT_EQ((SoftExtended(9) / (SoftExtended(1) * fifth + 1)).ToNearestInt64(), 7);
  // A recruit's food charge at tax 42: (1 - 42/100) * 1.5 + 0.5 times 50 is 68.500000000000000007, so 69.
  const SoftExtended u = 1 - SoftExtended(42) / 100;
  EXPECT_EQ(((u * (SoftExtended(3) / 2) + SoftExtended(1) / 2) * 50).ToNearestInt64(), 69);
  // (1 - 30/100) * 45 is exactly 31.5 in extended precision: 32, where doubles give 31.
  EXPECT_EQ(((1 - SoftExtended(30) / 100) * 45).ToNearestInt64(), 32);
}

TEST(SoftExtended, RoundsToNearestInt64AsFistpDoes) {
  const struct {
    const char* name;
    SoftExtended value;
    int64_t nearest;
  } rows[] = {
      {"2.5 to even", SoftExtended(5) / 2, 2},
      {"3.5 to even", SoftExtended(7) / 2, 4},
      {"-0.5 to zero", SoftExtended(-1) / 2, 0},
      {"-2.5 to even", SoftExtended(-5) / 2, -2},
      {"a quarter", SoftExtended(1) / 4, 0},
      {"three quarters", SoftExtended(3) / 4, 1},
      {"2^63 - 1", SoftExtended(INT64_MAX), INT64_MAX},
      {"-2^63", SoftExtended(INT64_MIN), INT64_MIN},
      {"2^63 out of range", SoftExtended(uint64_t{1} << 63), INT64_MIN},
      {"2^63 - 1/2 rounds out of range", SoftExtended(INT64_MAX) + SoftExtended(1) / 2, INT64_MIN},
      {"2^64 out of range", SoftExtended(UINT64_MAX) + 1, INT64_MIN},
  };
  for (const auto& row : rows) EXPECT_EQ(row.value.ToNearestInt64(), row.nearest) << row.name;
}

#if VIRMAL_TEST_HAS_X87

template <typename R>
R As(X87 x) {
  if constexpr (std::is_same_v<R, X87>) {
    return x;
  } else {
    return ToSoft(x);
  }
}

// A 64-bit odd modulus m and a target remainder: an a in [2^63, m) with
// a * 2^64 mod m == target, when there is one.
bool DividendWithRemainder(uint64_t m, uint64_t target, uint64_t& a) {
  // 2^64 mod m is 2^64 - m for m above 2^63; its inverse by Euclid.
  using I128 = __int128;
  I128 r0 = m, r1 = static_cast<I128>((~m) + 1), s0 = 0, s1 = 1;
  while (r1 != 0) {
    const I128 q = r0 / r1;
    I128 t = r0 - q * r1;
    r0 = r1;
    r1 = t;
    t = s0 - q * s1;
    s0 = s1;
    s1 = t;
  }
  if (r0 != 1) return false;
  const I128 inverse = ((s0 % static_cast<I128>(m)) + m) % m;
  const unsigned __int128 product = static_cast<unsigned __int128>(inverse) * target;
  a = static_cast<uint64_t>(product % m);
  return a >> 63 != 0;
}

struct PairRow {
  const char* name;
  int count;
  std::pair<X87, X87> (*make)(Operands&);
};

const PairRow kPairRows[] = {
    {"SmallIntegers", 200000, [](Operands& g) {
       return std::pair<X87, X87>(g.In(-1000, 1000), g.In(-1000, 1000));
     }},
    {"Int32s", 200000, [](Operands& g) { return std::pair<X87, X87>(g.Int32(), g.Int32()); }},
    {"Int64s", 200000, [](Operands& g) {
       return std::pair<X87, X87>(static_cast<int64_t>(g.Next()), static_cast<int64_t>(g.Next()) >> g.In(0, 62));
     }},
    // Sums of two 64-bit significands need 65 bits: half of them are ties.
    {"TopHalfUint64", 200000, [](Operands& g) {
       const X87 a = static_cast<X87>(g.Next() | (uint64_t{1} << 63));
       const X87 b = static_cast<X87>(g.Next() | (uint64_t{1} << 63));
       return std::pair<X87, X87>(g.Coin() ? a : -a, g.Coin() ? b : -b);
     }},
    {"WideExponents", 300000, [](Operands& g) { return std::pair<X87, X87>(g.Normal(-200, 200), g.Normal(-200, 200)); }},
    {"SameExponent", 200000, [](Operands& g) {
       const X87 a = g.Normal(-5, 5);
       Bits b = BitsOf(a);
       b.SignExponent ^= g.Coin() ? 0x8000 : 0;
       b.Significand = g.Next() | (uint64_t{1} << 63);
       return std::pair<X87, X87>(a, X87FromBits(b));
     }},
    // A few units apart: the differences cancel down to a handful of bits, or to 0.
    {"NearlyEqual", 200000, [](Operands& g) {
       const X87 a = g.Normal(-5, 5);
       Bits b = BitsOf(a);
       b.Significand = std::clamp(b.Significand, uint64_t{1} << 63 | 8, ~uint64_t{0} - 8) - 4 +
                       static_cast<uint64_t>(g.In(0, 8));
       if (g.Coin()) b.SignExponent ^= 0x8000;
       if (g.In(0, 3) == 0) b.SignExponent = static_cast<uint16_t>(b.SignExponent - 1);
       return std::pair<X87, X87>(a, X87FromBits(b));
     }},
    // Exponents 1 to 140 apart: the smaller one's bits fall below the result's.
    {"FarApart", 300000, [](Operands& g) {
       X87 a = g.Normal(-5, 5);
       // A power of two loses a bit to the borrow when the tiny one is taken away.
       if (g.In(0, 3) == 0) a = X87FromBits({BitsOf(a).SignExponent, uint64_t{1} << 63});
       Bits b = BitsOf(g.Normal(0, 0));
       const int32_t gap = g.Coin() ? static_cast<int32_t>(g.In(60, 68)) : static_cast<int32_t>(g.In(1, 140));
       b.SignExponent = static_cast<uint16_t>((b.SignExponent & 0x8000) | ((BitsOf(a).SignExponent & 0x7FFF) - gap));
       // A power of two, or one with a bit or two set at the bottom: after the
       // shift, exactly half a unit with or without something below it.
       const int64_t shape = g.In(0, 3);
       if (shape == 0) b.Significand = uint64_t{1} << 63;
       if (shape == 1) b.Significand = uint64_t{1} << 63 | static_cast<uint64_t>(g.In(1, 3));
       return std::pair<X87, X87>(a, X87FromBits(b));
     }},
    // 2^s times a 64-bit significand, plus a few units: the sum lands on, next to or off a tie.
    {"SumsNextToTies", 200000, [](Operands& g) {
       const int s = static_cast<int>(g.In(1, 3));
       const X87 a = std::ldexp(static_cast<X87>(g.Next() | (uint64_t{1} << 63)), s);
       const X87 b = static_cast<X87>(g.In(-(int64_t{1} << (s + 1)), int64_t{1} << (s + 1)));
       return std::pair<X87, X87>(g.Coin() ? a : -a, b);
     }},
    // Odd 33-bit times odd 32-bit: a 65-bit odd product is a tie.
    {"OddProducts", 200000, [](Operands& g) {
       const X87 a = static_cast<X87>(g.In(int64_t{1} << 32, (int64_t{1} << 33) - 1) | 1);
       const X87 b = static_cast<X87>(g.In(int64_t{1} << 31, (int64_t{1} << 32) - 1) | 1);
       return std::pair<X87, X87>(g.Coin() ? a : -a, g.Coin() ? b : -b);
     }},
    {"ProductsBySmallIntegers", 200000, [](Operands& g) {
       return std::pair<X87, X87>(g.Normal(-20, 20), static_cast<X87>(g.In(-1000, 1000)));
     }},
    // a * 2^64 mod b within a few units of b / 2: quotients a hair from halfway.
    {"QuotientsAHairFromHalfway", 100000, [](Operands& g) {
       for (;;) {
         const uint64_t m = g.Next() | (uint64_t{1} << 63) | 1;
         uint64_t a = 0;
         if (!DividendWithRemainder(m, m / 2 + static_cast<uint64_t>(g.In(-2, 3)), a)) continue;
         const X87 dividend = std::ldexp(static_cast<X87>(a), static_cast<int>(g.In(-70, 70)));
         const X87 divisor = std::ldexp(static_cast<X87>(m), static_cast<int>(g.In(-70, 70)));
         return std::pair<X87, X87>(g.Coin() ? dividend : -dividend, g.Coin() ? divisor : -divisor);
       }
     }},
    {"Zeros", 50000, [](Operands& g) {
       const X87 zero = g.Coin() ? 0.0L : -0.0L;
       const X87 other = g.Coin() ? (g.Coin() ? 0.0L : -0.0L) : g.Normal(-10, 10);
       return g.Coin() ? std::pair<X87, X87>(zero, other) : std::pair<X87, X87>(other, zero);
     }},
};

class RawOperations : public ::testing::TestWithParam<PairRow> {};

TEST_P(RawOperations, GiveTheX87sBits) {
  const PairRow& row = GetParam();
  Operands g(0x5EED0000u + row.count);
  SideBySide check;
  for (int k = 0; k < row.count; ++k) {
    const std::pair<X87, X87> operands = row.make(g);
    const X87 a = operands.first, b = operands.second;
    check.Compare(
        [a, b](auto zero, Trace& out) {
          using R = decltype(zero);
          const R x = As<R>(a), y = As<R>(b);
          out(x + y);
          out(x - y);
          out(y - x);
          out(x * y);
          if (b != 0) {
            out(x / y);
            out(Nearest(x / y));
          }
          if (a != 0) out(y / x);
          out(int64_t{x < y});
          out(int64_t{x == y});
          out(int64_t{x <= y});
          out(int64_t{x > y});
          out(Nearest(x));
          out(Nearest(x + y));
          out(Nearest(x * y));
        },
        [a, b] { return Show(a) + " and " + Show(b); });
  }
  EXPECT_EQ(check.Differing(), 0) << check.Differing() << " of " << check.Compared() << " pairs differ:\n"
                                  << check.Described();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RawOperations, ::testing::ValuesIn(kPairRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct RoundRow {
  const char* name;
  int count;
  X87 (*make)(Operands&, int k);
};

const X87 kEdges[] = {0.0L, -0.0L, 0.5L, -0.5L, 1.5L, -1.5L, 2.5L, -2.5L, 0.25L, 0x1p-100L, -0x1p-16000L,
                      0x1p63L, -0x1p63L, 0x1p63L - 1, -0x1p63L - 1, 0x1p63L - 0.5L, 0x1p62L + 0.5L,
                      -0x1p62L - 0.5L, 0x1p64L, -0x1p64L, 0x1p100L, -0x1p16383L,
                      std::nextafter(0.5L, 1.0L), std::nextafter(0.5L, 0.0L), std::nextafter(-1.5L, -2.0L)};

const RoundRow kRoundRows[] = {
    {"Edges", static_cast<int>(std::size(kEdges)), [](Operands&, int k) { return kEdges[k]; }},
    {"Halves", 200000, [](Operands& g, int) { return static_cast<X87>(g.In(-(int64_t{1} << 40), int64_t{1} << 40)) + 0.5L; }},
    {"NextToHalves", 200000, [](Operands& g, int) {
       const X87 half = static_cast<X87>(g.In(-(int64_t{1} << 61), int64_t{1} << 61)) + 0.5L;
       return std::nextafter(half, g.Coin() ? 0x1p70L : -0x1p70L);
     }},
    {"AnyMagnitude", 200000, [](Operands& g, int) { return g.Normal(-3, 66); }},
};

class RoundingToInteger : public ::testing::TestWithParam<RoundRow> {};

TEST_P(RoundingToInteger, GivesFistpsInteger) {
  const RoundRow& row = GetParam();
  Operands g(0x0DD5EED);
  SideBySide check;
  for (int k = 0; k < row.count; ++k) {
    const X87 x = row.make(g, k);
    check.Compare([x](auto zero, Trace& out) { out(Nearest(As<decltype(zero)>(x))); }, [x] { return Show(x); });
  }
  EXPECT_EQ(check.Differing(), 0) << check.Described();
}

INSTANTIATE_TEST_SUITE_P(Kinds, RoundingToInteger, ::testing::ValuesIn(kRoundRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Round(n / d) and Round(a * n) in one step, as the passes price recruits and
// share out income: against the x87's operation and FISTP. The rows aim at
// what a short cut through double precision would get wrong: results a few
// steps from a half, exact halves, operands beyond double's range, zeros.
struct FusedRow {
  const char* name;
  int count;
  std::pair<int32_t, X87> (*make)(Operands&, bool quotient);
};

// A real a few steps of 2^-63 from what makes n's quotient or product the half k + 1/2.
std::pair<int32_t, X87> NearHalf(Operands& g, bool quotient, int64_t magnitude) {
  int32_t n = 0;
  while (n == 0) n = static_cast<int32_t>(g.In(-magnitude, magnitude));
  const X87 half = static_cast<X87>(g.In(-magnitude, magnitude)) + 0.5L;
  X87 a = quotient ? static_cast<X87>(n) / half : half / static_cast<X87>(n);
  for (int64_t steps = g.In(-3, 3); steps != 0; steps += steps < 0 ? 1 : -1) {
    a = std::nextafter(a, steps > 0 ? 0x1p80L : -0x1p80L);
  }
  return {n, a};
}

const FusedRow kFusedRows[] = {
    // The passes' own: stocks and rates over prices, shares and fortress weights.
    {"Prices", 200000, [](Operands& g, bool quotient) {
       const X87 u = 1 - static_cast<X87>(g.In(0, 100)) / 100;
       const X87 prices[] = {u * 3 + 1, u * 1.5L + 0.5L, u * 75 + 25, static_cast<X87>(g.In(0, 100)) / 100,
                             static_cast<X87>(g.In(-4, 1000)) * 0.2L + 1};
       const X87 price = prices[g.In(0, 4)];
       return std::pair<int32_t, X87>(g.Int32() >> g.In(0, 31), quotient && price == 0 ? u * 3 + 1 : price);
     }},
    {"AnyMagnitude", 200000, [](Operands& g, bool) { return std::pair<int32_t, X87>(g.Int32(), g.Normal(-70, 70)); }},
    {"NearHalvesSmall", 200000, [](Operands& g, bool quotient) { return NearHalf(g, quotient, 1000); }},
    {"NearHalvesLarge", 200000, [](Operands& g, bool quotient) { return NearHalf(g, quotient, INT32_MAX); }},
    // n / 2^j or 2^j times an odd multiple of 2^-(j+1): exactly k + 1/2, which goes to the even side.
    {"ExactHalves", 200000, [](Operands& g, bool quotient) {
       const int j = static_cast<int>(g.In(0, 29));
       const int64_t odd = 2 * g.In(-(int64_t{1} << (29 - j)), int64_t{1} << (29 - j)) + 1;
       if (quotient) return std::pair<int32_t, X87>(static_cast<int32_t>(odd << j), std::ldexp(2.0L, j));
       return std::pair<int32_t, X87>(g.Coin() ? 1 << j : -(1 << j), std::ldexp(static_cast<X87>(odd), -j - 1));
     }},
    // Past double's exponents, either way: the extended operation alone.
    {"BeyondDouble", 20000, [](Operands& g, bool) {
       const int32_t exp = static_cast<int32_t>(g.Coin() ? g.In(1000, 1100) : -g.In(1000, 1100));
       return std::pair<int32_t, X87>(g.Int32(), g.Normal(exp, exp));
     }},
    // 0 / d, 0 * a and a * 0 for a zero of either sign.
    {"Zeros", 1000, [](Operands& g, bool quotient) {
       if (quotient || g.Coin()) return std::pair<int32_t, X87>(0, g.Normal(-70, 70));
       return std::pair<int32_t, X87>(g.Int32(), g.Coin() ? 0.0L : -0.0L);
     }},
};

class FusedRounding : public ::testing::TestWithParam<FusedRow> {};

TEST_P(FusedRounding, GivesTheOperationThenFistp) {
  const FusedRow& row = GetParam();
  for (const bool quotient : {true, false}) {
    Operands g(0xF05ED);
    int64_t differing = 0;
    std::string described;
    for (int k = 0; k < row.count; ++k) {
      const auto [n, a] = row.make(g, quotient);
      const int64_t x87 = Nearest(quotient ? static_cast<X87>(n) / a : a * static_cast<X87>(n));
      const int64_t soft = quotient ? SoftExtended::NearestOfQuotient(n, ToSoft(a))
                                    : SoftExtended::NearestOfProduct(ToSoft(a), n);
      if (x87 != soft && ++differing <= 5) {
        described += std::to_string(n) + (quotient ? " / " : " * ") + Show(a) + ": x87 " + std::to_string(x87) +
                     ", soft " + std::to_string(soft) + "\n";
      }
    }
    EXPECT_EQ(differing, 0) << (quotient ? "quotients" : "products") << ":\n" << described;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FusedRounding, ::testing::ValuesIn(kFusedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FusedRounding, RefusesADivisionByZero) {
  EXPECT_THROW(SoftExtended::NearestOfQuotient(7, SoftExtended()), std::range_error);
  EXPECT_THROW(SoftExtended::NearestOfQuotient(0, -SoftExtended()), std::range_error);
}

TEST(SoftExtendedConstants, AreTheX87sLiterals) {
  EXPECT_EQ(BitsOf(Constants<SoftExtended>::Fifth()), BitsOf(0.2L));
  EXPECT_EQ(BitsOf(Constants<SoftExtended>::Half()), BitsOf(0.5L));
  EXPECT_EQ(BitsOf(Constants<SoftExtended>::ThreeHalves()), BitsOf(1.5L));
  EXPECT_EQ(BitsOf(Constants<SoftExtended>::NinetySevenHundredths()), BitsOf(0.97L));
}

// A price that follows from a tax rate alone, as the passes tabulate them.
constexpr Real FortressFoodBase(int64_t tax) { return OneMinusPercent(tax) * 150 + 50; }

// Whichever type the numbers layer chose, its helpers give the x87's values.
TEST(NumbersLayer, GivesTheX87sValues) {
  EXPECT_EQ(BitsOf(kOneFifth), BitsOf(0.2L));
  EXPECT_EQ(BitsOf(kOneHalf), BitsOf(0.5L));
  EXPECT_EQ(BitsOf(kThreeHalves), BitsOf(1.5L));
  EXPECT_EQ(BitsOf(Ratio(97, 100)), BitsOf(0.97L));
  // Tax rates and dispatch draws, and every other percentage through the division itself.
  for (int64_t p = -1000; p <= 1000; ++p) {
    ASSERT_EQ(BitsOf(Percent(p)), BitsOf(static_cast<X87>(p) / 100)) << p;
    ASSERT_EQ(BitsOf(OneMinusPercent(p)), BitsOf(1 - static_cast<X87>(p) / 100)) << p;
  }
  for (int64_t p = -200; p <= 300; ++p) {
    ASSERT_EQ(BitsOf(PerPercent<FortressFoodBase>(p)), BitsOf((1 - static_cast<X87>(p) / 100) * 150 + 50)) << p;
  }
  for (const int64_t p : {int64_t{INT32_MIN}, int64_t{INT32_MAX}, int64_t{UINT32_MAX}}) {
    EXPECT_EQ(BitsOf(OneMinusPercent(p)), BitsOf(1 - static_cast<X87>(p) / 100)) << p;
  }
  for (const X87 x : kEdges) EXPECT_EQ(Round(As<Real>(x)), Nearest(x)) << Show(x);
  for (const int32_t n : {0, 1, 2, 6, 7, 12, 13, 2147395600, 2147441940, 2147441941, INT32_MAX}) {
    EXPECT_EQ(RoundSqrt(n), Nearest(std::sqrt(static_cast<X87>(n)))) << n;
  }
}

#endif

#if defined(VIRMAL_SOFT_FLOAT)
TEST(NumbersLayer, UsesTheSoftwareTypeWhenAskedTo) { EXPECT_TRUE((std::is_same_v<Real, SoftExtended>)); }
#endif

}  // namespace
}  // namespace virmal::testing

#endif
