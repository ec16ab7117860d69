#pragma once
// Arithmetic shared by every pass. Reals are 80-bit x87 extended values, each
// operation rounded to nearest; fields are 32-bit and wrap like two's complement.
//
// `Real` is the x87's own `long double` where that is the 80-bit type (x86 with
// GCC or Clang), and SoftExtended, the same format in software, everywhere
// else or when VIRMAL_SOFT_FLOAT is set; both give the same bits for every
// operation, so a seed gives the same run on every CPU. Nothing outside this
// file knows which one it got.
#include <cstdint>

#if !defined(VIRMAL_SOFT_FLOAT) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && \
    __LDBL_MANT_DIG__ == 64
#define VIRMAL_NATIVE_EXTENDED 1
#else
#define VIRMAL_NATIVE_EXTENDED 0
#endif

#if VIRMAL_NATIVE_EXTENDED
#include <cmath>
#include <limits>
#else
#include <array>

#include "world/SoftExtended.h"
#endif

namespace virmal {

#if VIRMAL_NATIVE_EXTENDED

using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64);

// Nearest 64-bit integer, ties to even (the default rounding mode is never changed).
// The single FISTP that libm's llrintl runs, inlined: the call was a large part
// of a headless run (BM_Tick, built with the call). Out of range and NaN give INT64_MIN.
inline int64_t Round(Real x) {
  int64_t result;
  __asm__("fistpll %0" : "=m"(result) : "t"(x) : "st");
  return result;
}

// Round(sqrt(n)) for a count n >= 0.
inline int64_t RoundSqrt(int32_t n) { return Round(std::sqrt(static_cast<Real>(n))); }

// Round(Real(n) / d) and Round(a * n) for a 32-bit n.
inline int64_t RoundQuotient(int32_t n, Real d) { return Round(static_cast<Real>(n) / d); }
inline int64_t RoundProduct(Real a, int32_t n) { return Round(a * n); }

// p / 100 and 1 - p / 100: a tax rate or a dispatch percentage as a share.
constexpr Real Percent(int64_t p) { return static_cast<Real>(p) / 100; }
constexpr Real OneMinusPercent(int64_t p) { return 1 - static_cast<Real>(p) / 100; }

// f(p) for a tax rate p; see below.
template <Real (*F)(int64_t)>
inline Real PerPercent(int64_t p) {
  return F(p);
}

// A price the passes divide by; see below.
struct Divisor {
  Real value;
};
template <Real (*F)(int64_t)>
inline Divisor PerPercentDivisor(int64_t p) {
  return {F(p)};
}
inline int64_t RoundQuotient(int32_t n, const Divisor& d) { return Round(static_cast<Real>(n) / d.value); }

#else

using Real = SoftExtended;

inline int64_t Round(Real x) { return x.ToNearestInt64(); }

inline int64_t RoundSqrt(int32_t n) { return RoundedSquareRoot(n); }

inline int64_t RoundQuotient(int32_t n, Real d) { return SoftExtended::NearestOfQuotient(n, d); }
inline int64_t RoundProduct(Real a, int32_t n) { return SoftExtended::NearestOfProduct(a, n); }

// The software division is the dearest operation, and the percentages the
// passes divide are tax rates and dispatch draws, 0 to 100: their shares are
// worked out once, when the program is compiled.
struct PercentShares {
  std::array<Real, 101> of{};    // p / 100
  std::array<Real, 101> left{};  // 1 - p / 100
};
inline constexpr PercentShares kPercentShares = [] {
  PercentShares shares;
  for (int p = 0; p <= 100; ++p) {
    shares.of[p] = static_cast<Real>(p) / 100;
    shares.left[p] = 1 - static_cast<Real>(p) / 100;
  }
  return shares;
}();

constexpr Real Percent(int64_t p) {
  if (p >= 0 && p <= 100) return kPercentShares.of[p];
  return static_cast<Real>(p) / 100;
}
constexpr Real OneMinusPercent(int64_t p) {
  if (p >= 0 && p <= 100) return kPercentShares.left[p];
  return 1 - static_cast<Real>(p) / 100;
}

// f(p) for a tax rate p, the same value as f itself gives, but looked up for
// p from 0 to 100: the prices that follow from a tax rate alone, worked out
// once when the program is compiled instead of for every city.
template <Real (*F)(int64_t)>
inline constexpr std::array<Real, 101> kPerPercent = [] {
  std::array<Real, 101> values{};
  for (int p = 0; p <= 100; ++p) values[p] = F(p);
  return values;
}();
template <Real (*F)(int64_t)>
inline Real PerPercent(int64_t p) {
  if (p >= 0 && p <= 100) return kPerPercent<F>[p];
  return F(p);
}

// A price the passes divide by, with its reciprocal in double precision,
// tabulated beside the price, for the quotient's first reading.
struct Divisor {
  Real value;
  double inverse;
};
template <Real (*F)(int64_t)>
inline constexpr std::array<double, 101> kPerPercentInverse = [] {
  std::array<double, 101> inverses{};
  for (int p = 0; p <= 100; ++p) inverses[p] = SoftExtended::InverseOf(kPerPercent<F>[p]);
  return inverses;
}();
template <Real (*F)(int64_t)>
inline Divisor PerPercentDivisor(int64_t p) {
  if (p >= 0 && p <= 100) return {kPerPercent<F>[p], kPerPercentInverse<F>[p]};
  const Real value = F(p);
  return {value, SoftExtended::InverseOf(value)};
}
inline int64_t RoundQuotient(int32_t n, const Divisor& d) {
  return SoftExtended::NearestOfQuotient(n, d.value, d.inverse);
}

#endif

// Whether a division costs many times a multiplication, as in the software
// type: a pass may then keep a quotient it will need again, which on the
// x87 costs more than it saves.
inline constexpr bool kDivisionIsDear = !VIRMAL_NATIVE_EXTENDED;

// The extended value nearest num / den: one correctly rounded division, which
// is how the x87 holds a decimal constant such as 0.2.
constexpr Real Ratio(int64_t num, int64_t den) { return static_cast<Real>(num) / static_cast<Real>(den); }

// The constants of the passes that are not integers.
inline constexpr Real kOneFifth = Ratio(1, 5);  // 0.2: 0xCCCCCCCCCCCCCCCD * 2^-66, a little above
inline constexpr Real kOneHalf = Ratio(1, 2);
inline constexpr Real kThreeHalves = Ratio(3, 2);

// Round(Real(x) / 100) for any 32-bit x, in integers.
// Why it is exact: |x / 100| < 2^25, so the quotient's last bit is at most
// 2^-38 and its rounding error at most 2^-39. When x mod 100 is not 50 the
// exact quotient lies at least 0.01 from every half-integer, so the rounded
// quotient falls on the same side of each and rounds to the integer nearest
// the exact one. When it is 50 the quotient is a half-integer of 26 bits,
// held exactly, and the tie goes to the even neighbour, as here.
// tests/world/HundredthTest.cpp holds it to the division on every boundary
// class; bench/HundredthBench.cpp checks all 2^32 values.
constexpr int64_t HundredthInIntegers(int32_t x) {
  const uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  uint32_t q = magnitude / 100;
  const uint32_t r = magnitude % 100;
  q += (r > 50) | ((r == 50) & q);
  return x < 0 ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

// Round(Real(x) / 100), the size bonus. The software division costs the
// software type a twelfth of a run, so it takes the integer form; on the x87
// the division was as fast or faster (bench/speed).
inline int64_t RoundHundredth(int32_t x) {
#if VIRMAL_NATIVE_EXTENDED
  return Round(static_cast<Real>(x) / 100);
#else
  return HundredthInIntegers(x);
#endif
}

// The low 32 bits of a value, read as a signed field.
inline int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Field arithmetic: done in unsigned 32-bit so a wrap is never signed overflow.
inline int32_t WrapAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace virmal
