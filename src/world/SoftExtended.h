#pragma once
// The x87's 80-bit extended format in software, for the CPUs and compilers
// whose `long double` is something else (binary128 on aarch64 Linux, a plain
// double elsewhere): a sign, a 15-bit exponent and a 64-bit significand with
// its top bit explicit, every operation rounded to nearest, ties to even. It
// holds exactly the values the x87 holds and gives the same bits for every
// operation the simulation uses.
//
// Left out, because the simulation never meets them; a result that would need
// one is an error (std::range_error), never a silently different value:
// - Subnormals (below 2^-16382): the operands are 32-bit integers and a few
//   constants, and no formula is more than a handful of operations long, so the
//   smallest nonzero result is a difference of two values near 1 or a
//   quotient of integers, near 2^-64 at least.
// - Infinities (2^16384 and up): the largest results are products of a few
//   32-bit integers, below 2^100, and no divisor is ever zero: map sides are at
//   least 1, prices 1 - T/100 times 3 plus 1 or times 1.5 plus 0.5 for a tax
//   T from 0 to 100 are at least 1 and 0.5, and a siege's F * 0.2 + 1 is zero
//   only for a fortress level F of -5, which a level that starts at 0 and only
//   ever grows by one a tick reaches only after wrapping past 2^31 - 1.
// - NaN: it takes an infinity, 0 / 0 or the root of a negative number, and
//   only positive counts have their roots taken.
#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifndef __SIZEOF_INT128__
#error "SoftExtended needs a 128-bit integer type (GCC or Clang on a 64-bit CPU)"
#endif

namespace virmal {

// The range error for a result outside what SoftExtended holds; never inlined,
// so that the arithmetic stays small where it is.
[[noreturn, gnu::cold, gnu::noinline]] inline void FailSoftExtended(const char* what) {
  throw std::range_error(std::string("extended arithmetic met ") + what);
}

class SoftExtended {
 public:
  // The 80-bit encoding: sign and biased exponent, then the significand.
  struct Bits {
    uint16_t SignExponent = 0;
    uint64_t Significand = 0;
    friend constexpr bool operator==(const Bits&, const Bits&) = default;
  };

  constexpr SoftExtended() = default;  // +0

  // Every 32- and 64-bit integer is exact: it fits the 64-bit significand.
  template <std::integral I>
  constexpr SoftExtended(I v) {  // NOLINT: as implicit as the conversion it stands for
    uint64_t magnitude = static_cast<uint64_t>(v);
    if constexpr (std::is_signed_v<I>) {
      if (v < 0) {
        neg_ = true;
        magnitude = 0 - magnitude;
      }
    }
    if (magnitude == 0) return;
    const int lead = std::countl_zero(magnitude);
    mant_ = magnitude << lead;
    exp_ = 63 - lead;
  }

  // A value given by its encoding; only zeros and normal numbers are accepted.
  static constexpr SoftExtended FromBits(Bits bits) {
    SoftExtended x;
    x.neg_ = (bits.SignExponent & 0x8000) != 0;
    const int32_t biased = bits.SignExponent & 0x7FFF;
    if (biased == 0 && bits.Significand == 0) return x;
    if (biased == 0 || biased == 0x7FFF || (bits.Significand >> 63) == 0)
      FailSoftExtended("an extended value that is not zero or a normal number");
    x.mant_ = bits.Significand;
    x.exp_ = biased - kBias;
    return x;
  }

  constexpr Bits ToBits() const {
    const uint16_t sign = neg_ ? 0x8000 : 0;
    if (mant_ == 0) return {sign, 0};
    return {static_cast<uint16_t>(sign | (exp_ + kBias)), mant_};
  }

  // The nearest 64-bit integer, ties to even, as the x87's FISTP gives it:
  // out of range gives INT64_MIN.
  constexpr int64_t ToNearestInt64() const {
    if (mant_ == 0 || exp_ < -1) return 0;  // |x| < 1/2
    if (exp_ >= 63) return INT64_MIN;       // |x| >= 2^63: out of range, or -2^63 itself
    const int shift = 63 - exp_;            // 1..64 bits below the point
    uint64_t whole = 0;
    uint64_t rest = mant_;
    uint64_t half = uint64_t{1} << 63;
    if (shift < 64) {
      whole = mant_ >> shift;
      rest = mant_ & ((uint64_t{1} << shift) - 1);
      half = uint64_t{1} << (shift - 1);
    }
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    if (whole > static_cast<uint64_t>(INT64_MAX)) return INT64_MIN;  // 2^63 either way
    return neg_ ? -static_cast<int64_t>(whole) : static_cast<int64_t>(whole);
  }

  friend constexpr SoftExtended operator-(SoftExtended x) {
    x.neg_ = !x.neg_;
    return x;
  }

  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
    if (a.mant_ == 0) return b.mant_ == 0 ? Zero(a.neg_ && b.neg_) : b;
    if (b.mant_ == 0) return a;
    if (b.exp_ > a.exp_ || (b.exp_ == a.exp_ && b.mant_ > a.mant_)) {
      const SoftExtended larger = b;
      b = a;
      a = larger;
    }
    // Both significands at bits 63..126: one bit spare for a carry and 63
    // below the result's last bit. Whatever of b falls off the bottom leaves a
    // 1 in bit 0 (sticky), more than 60 bits below where the sum is rounded.
    const U128 big = static_cast<U128>(a.mant_) << 63;
    U128 small = static_cast<U128>(b.mant_) << 63;
    const int32_t gap = a.exp_ - b.exp_;
    if (gap >= 127) {
      small = 1;
    } else if (gap > 0) {
      const bool lost = (small & ((static_cast<U128>(1) << gap) - 1)) != 0;
      small = (small >> gap) | (lost ? 1 : 0);
    }
    const U128 sum = a.neg_ == b.neg_ ? big + small : big - small;
    if (sum == 0) return Zero(false);  // x + (-x) is +0
    return Pack(a.neg_, a.exp_ - 126, sum);
  }

  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return a + -b; }

  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
    const bool neg = a.neg_ != b.neg_;
    if (a.mant_ == 0 || b.mant_ == 0) return Zero(neg);
    return Pack(neg, a.exp_ + b.exp_ - 126, static_cast<U128>(a.mant_) * b.mant_);
  }

  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
    const bool neg = a.neg_ != b.neg_;
    if (b.mant_ == 0) FailSoftExtended("a division by zero");
    if (a.mant_ == 0) return Zero(neg);
    // One 128-by-64 division gives the 64-bit quotient; the remainder against
    // half the divisor rounds it. (A quotient of two 64-bit significands is
    // never exactly halfway, but ties are kept for the sake of the rule.)
    const bool atLeast = a.mant_ >= b.mant_;
    const U128 dividend = static_cast<U128>(a.mant_) << (atLeast ? 63 : 64);
    uint64_t quotient = static_cast<uint64_t>(dividend / b.mant_);
    const uint64_t remainder = static_cast<uint64_t>(dividend) - quotient * b.mant_;
    int32_t exp = a.exp_ - b.exp_ - (atLeast ? 0 : 1);
    const uint64_t toNext = b.mant_ - remainder;
    if (remainder > toNext || (remainder == toNext && (quotient & 1) != 0)) {
      if (++quotient == 0) {
        quotient = uint64_t{1} << 63;
        ++exp;
      }
    }
    return Checked(neg, exp, quotient);
  }

  friend constexpr bool operator==(SoftExtended a, SoftExtended b) { return (a <=> b) == 0; }

  // -0 and +0 are equal, as on the x87.
  friend constexpr std::weak_ordering operator<=>(SoftExtended a, SoftExtended b) {
    if (a.mant_ == 0 && b.mant_ == 0) return std::weak_ordering::equivalent;
    if (a.mant_ == 0) return b.neg_ ? std::weak_ordering::greater : std::weak_ordering::less;
    if (b.mant_ == 0) return a.neg_ ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.neg_ != b.neg_) return a.neg_ ? std::weak_ordering::less : std::weak_ordering::greater;
    std::weak_ordering magnitude = a.exp_ != b.exp_ ? a.exp_ <=> b.exp_ : a.mant_ <=> b.mant_;
    return a.neg_ ? 0 <=> magnitude : magnitude;
  }

 private:
  using U128 = unsigned __int128;
  static constexpr int32_t kBias = 16383;
  static constexpr int32_t kMinExp = 1 - kBias;  // of the top bit, for a normal number
  static constexpr int32_t kMaxExp = kBias;

  static constexpr SoftExtended Zero(bool neg) {
    SoftExtended z;
    z.neg_ = neg;
    return z;
  }

  // A normalized significand with its top bit at 2^exp, checked against the range.
  static constexpr SoftExtended Checked(bool neg, int32_t exp, uint64_t mant) {
    if (exp > kMaxExp) FailSoftExtended("a result too large for the extended format");
    if (exp < kMinExp) FailSoftExtended("a result too small for a normal extended number");
    SoftExtended x;
    x.neg_ = neg;
    x.exp_ = exp;
    x.mant_ = mant;
    return x;
  }

  // wide * 2^scale (wide nonzero), rounded to 64 significant bits.
  static constexpr SoftExtended Pack(bool neg, int32_t scale, U128 wide) {
    const uint64_t high = static_cast<uint64_t>(wide >> 64);
    const int top = high != 0 ? 127 - std::countl_zero(high) : 63 - std::countl_zero(static_cast<uint64_t>(wide));
    int32_t exp = scale + top;
    if (top <= 63) return Checked(neg, exp, static_cast<uint64_t>(wide) << (63 - top));
    const int shift = top - 63;
    uint64_t mant = static_cast<uint64_t>(wide >> shift);
    const U128 rest = wide & ((static_cast<U128>(1) << shift) - 1);
    const U128 half = static_cast<U128>(1) << (shift - 1);
    if (rest > half || (rest == half && (mant & 1) != 0)) {
      if (++mant == 0) {
        mant = uint64_t{1} << 63;
        ++exp;
      }
    }
    return Checked(neg, exp, mant);
  }

  uint64_t mant_ = 0;  // 0 for zero, else with bit 63 set
  int32_t exp_ = 0;    // the value is mant_ * 2^(exp_ - 63)
  bool neg_ = false;
};

// The nearest integer to the square root of n >= 0, as the x87's square root
// then FISTP give it. Exact in integers: with r = floor(sqrt(n)), the root is
// nearer r + 1 when n - r^2 > r. It is never halfway, and for a 32-bit n the
// x87's rounded root is never near enough a half to round the other way.
constexpr int64_t RoundedSquareRoot(int32_t n) {
  if (n < 0) FailSoftExtended("the square root of a negative number");
  uint64_t rest = static_cast<uint64_t>(n);
  uint64_t root = 0;
  for (uint64_t bit = uint64_t{1} << 62; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return static_cast<int64_t>(rest > root ? root + 1 : root);
}

}  // namespace virmal
