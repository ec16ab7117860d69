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
#include <compare>
#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifndef __SIZEOF_INT128__
#error "SoftExtended needs a 128-bit integer type (GCC or Clang on a 64-bit CPU)"
#endif

// The 128-bit products and quotients in 32-bit digits, as WebAssembly needs
// them; set elsewhere only to test that form against the x87.
#if !defined(VIRMAL_SOFT_HALVES) && defined(__wasm__)
#define VIRMAL_SOFT_HALVES 1
#elif !defined(VIRMAL_SOFT_HALVES)
#define VIRMAL_SOFT_HALVES 0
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
  [[gnu::always_inline]] constexpr SoftExtended(I v) {  // NOLINT: as implicit as the conversion it stands for
    // The fields are 32-bit: on x86-64 counted in 32 bits, a few steps fewer
    // (1.6 % of a run's instructions, bench/speed's soft type); WebAssembly's
    // code came out shorter from the 64-bit count (bench/web).
    using U = std::conditional_t<(sizeof(I) <= 4 && !VIRMAL_SOFT_HALVES), uint32_t, uint64_t>;
    U magnitude = static_cast<U>(v);
    if constexpr (std::is_signed_v<I>) {
      neg_ = v < 0;
      magnitude = neg_ ? U{0} - magnitude : magnitude;
    }
    // Counted as if bit 0 were set: 0 then gets the exponent 0 with no branch,
    // and no other value's count changes.
    constexpr int kSpare = 64 - 8 * static_cast<int>(sizeof(U));
    const int lead = sizeof(U) == 4 ? __builtin_clz(static_cast<uint32_t>(magnitude | 1))
                                    : __builtin_clzll(static_cast<uint64_t>(magnitude | 1));
    mant_ = static_cast<uint64_t>(magnitude) << (lead + kSpare);
    exp_ = 63 - kSpare - lead;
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
  // out of range gives INT64_MIN. (Zero has exponent 0 and comes out as 0.)
  [[gnu::always_inline]] constexpr int64_t ToNearestInt64() const {
    if (exp_ >= 63) [[unlikely]] return INT64_MIN;  // |x| >= 2^63: out of range, or -2^63 itself
    // Below 1/2 (exponent -2 or less) every bit is cleared: 0, with no branch,
    // as the passes round small amounts as often as large ones.
    const bool small = exp_ < -1;
    const int32_t point = small ? 0 : exp_ + 1;  // bits at or above 1/2: 0 to 63
    const uint64_t whole = (mant_ >> 1) >> (63 - point);
    const uint64_t fraction = small ? 0 : mant_ << point;  // its top bit the half
    // At most 2^63 (from 2^63 - 1/2 up), which negates to itself: INT64_MIN either way.
    const uint64_t nearest = whole + RoundsUp(whole, fraction);
    return static_cast<int64_t>(neg_ ? 0 - nearest : nearest);
  }

  friend constexpr SoftExtended operator-(SoftExtended x) {
    x.neg_ = !x.neg_;
    return x;
  }

  [[gnu::always_inline]] friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
    if (a.mant_ == 0) return b.mant_ == 0 ? Zero(a.neg_ && b.neg_) : b;
    if (b.mant_ == 0) return a;
    // a the larger in magnitude: chosen without a branch, which would go
    // either way at random.
    const bool swap = b.exp_ > a.exp_ || (b.exp_ == a.exp_ && b.mant_ > a.mant_);
    const SoftExtended big = swap ? b : a;
    const SoftExtended small = swap ? a : b;
    // The smaller lined up under the larger as a 128-bit number: `high`
    // against its significand, `low` the bits below. What falls off the bottom
    // of `low` leaves a 1 in its bit 0 (sticky), at least 62 bits below where
    // the sum is rounded.
    const int32_t gap = big.exp_ - small.exp_;
    uint64_t high = 0, low = 0;
    if (gap < 64) [[likely]] {
      high = small.mant_ >> gap;
      low = gap == 0 ? 0 : (small.mant_ << 1) << (63 - gap);
    } else if (gap < 128) {
      low = small.mant_ >> (gap - 64);
      if (gap > 64 && (small.mant_ << (128 - gap)) != 0) low |= 1;
    } else {
      low = 1;
    }
    if (big.neg_ == small.neg_) {
      const uint64_t sum = big.mant_ + high;
      // A carry makes one bit more, which moves down into `low`. Nothing is
      // lost: a carry needs a gap below 64, where bit 0 of `low` is always 0.
      const uint64_t carry = sum < big.mant_ ? 1 : 0;
      const uint64_t carried = (sum >> carry) | (carry << 63);
      low = carry ? (low >> 1) | (sum << 63) : low;
      return Rounded(big.neg_, big.exp_ + static_cast<int32_t>(carry), carried, low);
    }
    const uint64_t borrow = low != 0 ? 1 : 0;
    return Normalized(big.neg_, big.exp_, big.mant_ - high - borrow, 0 - low);  // +0 when they cancel
  }

  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return a + -b; }

  [[gnu::always_inline]] friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
    const bool neg = a.neg_ != b.neg_;
    // A nonzero significand has its top bit set: both have it unless one is 0.
    if (static_cast<int64_t>(a.mant_ & b.mant_) >= 0) return Zero(neg);
    // Significands in [1, 2) make a product in [1, 4): its top bit is bit 127
    // or 126, and in the second case it moves up one.
    uint64_t low = 0;
    uint64_t high = MultiplyWide(a.mant_, b.mant_, low);
    const uint64_t top = high >> 63;
    const uint64_t up = top ^ 1;
    high = (high << up) | ((low >> 63) & up);
    low <<= up;
    return Rounded(neg, a.exp_ + b.exp_ + static_cast<int32_t>(top), high, low);
  }

  [[gnu::always_inline]] friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
    const bool neg = a.neg_ != b.neg_;
    // Both significands have their top bit set unless one is 0.
    if (static_cast<int64_t>(a.mant_ & b.mant_) >= 0) [[unlikely]] {
      if (b.mant_ == 0) FailSoftExtended("a division by zero");
      return Zero(neg);
    }
    // One 128-by-64 division of a * 2^64 or a * 2^63, whichever gives a 64-bit
    // quotient q, remainder r. It rounds up exactly when r > b / 2: it is never
    // halfway, as 2r = b would make b = 2 * dividend / (2q + 1), whose odd
    // divisor leaves b the dividend's 2^64 or more as a factor, yet b < 2^64.
    // So r > floor(b / 2) is the whole rule, ties to even never arising.
    const uint64_t atLeast = a.mant_ >= b.mant_ ? 1 : 0;
    const uint64_t high = a.mant_ >> atLeast;
    const uint64_t low = (0 - atLeast) & (a.mant_ << 63);
    uint64_t remainder = 0;
    const uint64_t quotient = DivideWide(high, low, b.mant_, remainder);
    const uint64_t up = remainder > (b.mant_ >> 1) ? 1 : 0;
    return Incremented(neg, a.exp_ - b.exp_ - 1 + static_cast<int32_t>(atLeast), quotient, up);
  }

  // Round(n / d) and Round(a * n) for a 32-bit n: the operation, then
  // ToNearestInt64, with the same value and the same errors. WebAssembly has
  // no wide multiply or divide, and the nearest integer is nearly always plain
  // from less; where it is not, the extended operation decides.
  //
  // The quotient is read from double precision, as n times d's reciprocal
  // there (InverseOf): that result y is within |x| * 2^-50 of the exact x (d
  // cut to 53 bits, two roundings), the extended result within |x| * 2^-64.
  // When y lies further than |y| * 2^-48 from every half, below 2^50, the two
  // and x lie between the same two halves, so they share their nearest
  // integer. (0.5 - |y - r| is exact but for 2^-54, which the margin covers
  // from |y| = 1/4 up; below that the nearest half is 1/4 away.) The extended
  // division decides 1.5 times in a hundred in a run, as prices in hundredths
  // put many quotients within a few units of 2^-63 of a half. A divisor used
  // again keeps its reciprocal, as the passes' price tables do: a
  // multiplication instead of a division. (bench/web: the recruits' two
  // quotients took a quarter of the page's run; the reciprocal took a third
  // off the quotient's time.)
  [[gnu::always_inline]] static int64_t NearestOfQuotient(int32_t n, SoftExtended d, double inverse) {
#if VIRMAL_SOFT_HALVES
    int64_t nearest;
    if (PlainNearest(static_cast<double>(n) * inverse, nearest)) return nearest;
    return SlowNearestOfQuotient(n, d);
#else
    static_cast<void>(inverse);
    return (SoftExtended(n) / d).ToNearestInt64();
#endif
  }
  [[gnu::always_inline]] static int64_t NearestOfQuotient(int32_t n, SoftExtended d) {
#if VIRMAL_SOFT_HALVES
    return NearestOfQuotient(n, d, InverseOf(d));
#else
    return (SoftExtended(n) / d).ToNearestInt64();
#endif
  }
  // 1 / d in double precision, from d cut to 53 bits; NaN where that form
  // does not hold d (0 gives an infinity): the quotient then always takes
  // the extended division, which says what it met.
  static constexpr double InverseOf(SoftExtended d) {
    return d.FitsDouble() ? 1.0 / d.CutToDouble() : __builtin_nan("");
  }
  // The product's 96 bits are exact in two 32-bit products: P = a's
  // significand times |n|, the value P / 2^(63 - exp). Rounding P to 64 bits
  // moves it by less than 2^31 units, so when the bits below the integer's lie
  // more than 2^32 units from the half, the nearest integer is the exact
  // product's; only then is it read, and only for the exponents -32 to 30,
  // where the integer's bit lies within P's top 64. (bench/web: the income's
  // four products a city, a fifth of the page's economy.)
  [[gnu::always_inline]] static int64_t NearestOfProduct(SoftExtended a, int32_t n) {
#if VIRMAL_SOFT_HALVES
    const uint32_t shift = static_cast<uint32_t>(31 - a.exp_);  // of P / 2^32 to the integer's bit
    if (shift - 1 < 63) [[likely]] {
      const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
      const uint64_t low = (a.mant_ & 0xFFFFFFFF) * m;
      const uint64_t top = (a.mant_ >> 32) * m + (low >> 32);  // P / 2^32, below 2^64
      const uint64_t whole = top >> shift;
      const uint64_t below = top & ((uint64_t{1} << shift) - 1);  // the fraction in units of 2^32
      const uint64_t half = uint64_t{1} << (shift - 1);
      // Below half - 1 or above half: more than 2^32 units from the half itself.
      if (below + 1 < half || below > half) {
        const uint64_t nearest = whole + (below > half ? 1 : 0);
        return static_cast<int64_t>(a.neg_ != (n < 0) ? 0 - nearest : nearest);
      }
    }
    return SlowNearestOfProduct(a, n);
#else
    return (a * n).ToNearestInt64();
#endif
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

  // 1 when a significand with these bits below it rounds up: more than half,
  // or half and odd. Arithmetic, not a branch: it goes either way at random.
  // Adding just under a half, or a half to an odd significand, carries out of
  // the 64 bits exactly then.
  [[gnu::always_inline]] static constexpr uint64_t RoundsUp(uint64_t kept, uint64_t below) {
    constexpr uint64_t kJustUnderHalf = (uint64_t{1} << 63) - 1;
    const uint64_t sum = below + (kJustUnderHalf + (kept & 1));
    return sum < below ? 1 : 0;
  }

  // The 128-bit product a * b: its high half returned, its low half in `low`.
  // One MUL on a 64-bit CPU; WebAssembly has no such multiply, and the
  // compiler's 128-bit one is a call to a library routine that multiplies
  // all of 128 by 128 bits, so there it is four 32-by-32-bit products.
  [[gnu::always_inline]] static constexpr uint64_t MultiplyWide(uint64_t a, uint64_t b, uint64_t& low) {
#if VIRMAL_SOFT_HALVES
    constexpr uint64_t kDigit = 0xFFFFFFFF;
    const uint64_t a0 = a & kDigit, a1 = a >> 32, b0 = b & kDigit, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Below 3 * 2^32: the three terms of weight 2^32 never overflow.
    const uint64_t middle = (p00 >> 32) + (p01 & kDigit) + (p10 & kDigit);
    low = (middle << 32) | (p00 & kDigit);
    return p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#else
    const U128 product = static_cast<U128>(a) * b;
    low = static_cast<uint64_t>(product);
    return static_cast<uint64_t>(product >> 64);
#endif
  }

  // high:low / divisor, for high < divisor and a divisor with its top bit set
  // (a significand): the quotient fits 64 bits. On x86-64 that is one DIV; the
  // compiler's 128-bit division calls a library routine that takes a fifth of
  // the time of a tick's arithmetic.
  [[gnu::always_inline]] static constexpr uint64_t DivideWide(uint64_t high, uint64_t low, uint64_t divisor,
                                                              uint64_t& remainder) {
#if VIRMAL_SOFT_HALVES
    // WebAssembly has no wide division either, and the library's 128-bit routine
    // took an eighth of the browser page's run (bench/web).
    return DivideByHalves(high, low, divisor, remainder);
#else
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
      uint64_t quotient;
      __asm__("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "r"(divisor), "a"(low), "d"(high) : "cc");
      return quotient;
    }
#endif
    const U128 dividend = (static_cast<U128>(high) << 64) | low;
    const uint64_t quotient = static_cast<uint64_t>(dividend / divisor);
    remainder = low - quotient * divisor;
    return quotient;
#endif
  }

  // high:low / divisor as above, in two 64-bit divisions by the divisor's top
  // 32 bits, each giving a 32-bit digit of the quotient that is at most 2 too
  // large, as the divisor's top bit is set (Knuth's algorithm D; Hacker's
  // Delight's divlu with no normalizing shift).
  [[gnu::always_inline]] static constexpr uint64_t DivideByHalves(uint64_t high, uint64_t low, uint64_t divisor,
                                                                  uint64_t& remainder) {
    constexpr uint64_t kDigit = uint64_t{1} << 32;
    const uint64_t vHigh = divisor >> 32, vLow = divisor & (kDigit - 1);
    const uint64_t lowHigh = low >> 32, lowLow = low & (kDigit - 1);
    uint64_t q1 = high / vHigh, guess = high - q1 * vHigh;
    while (q1 >= kDigit || q1 * vLow > guess * kDigit + lowHigh) {
      --q1;
      guess += vHigh;
      if (guess >= kDigit) break;
    }
    const uint64_t middle = high * kDigit + lowHigh - q1 * divisor;  // wraps to the true value, below the divisor
    uint64_t q0 = middle / vHigh;
    guess = middle - q0 * vHigh;
    while (q0 >= kDigit || q0 * vLow > guess * kDigit + lowLow) {
      --q0;
      guess += vHigh;
      if (guess >= kDigit) break;
    }
    remainder = middle * kDigit + lowLow - q0 * divisor;
    return q1 * kDigit + q0;
  }

  // Zero, or a normal double's exponent: what CutToDouble can hold.
  [[gnu::always_inline]] constexpr bool FitsDouble() const { return static_cast<uint32_t>(exp_ + 1022) <= 2045; }
  // The value with its significand cut to 53 bits: at most 2^-52 of it below
  // in magnitude. Zero, whose exponent field is 0, comes out as 0.
  [[gnu::always_inline]] constexpr double CutToDouble() const {
    const uint64_t nonzero = mant_ >> 63;
    const uint64_t bits = (static_cast<uint64_t>(neg_) << 63) |
                          ((static_cast<uint64_t>(exp_ + 1023) & (0 - nonzero)) << 52) |
                          ((mant_ >> 11) & ((uint64_t{1} << 52) - 1));
    return __builtin_bit_cast(double, bits);
  }
  // y's nearest integer into `nearest`, when y is plainly nearer it than any half (see above).
  [[gnu::always_inline]] static bool PlainNearest(double y, int64_t& nearest) {
    const double r = __builtin_rint(y);
    const double size = __builtin_fabs(y);
    // False for an infinity or NaN as well: the extended operation then says what it met.
    if (!(size < 0x1p50 && 0.5 - __builtin_fabs(y - r) > size * 0x1p-48)) return false;
    nearest = static_cast<int64_t>(r);
    return true;
  }
  [[gnu::noinline]] static int64_t SlowNearestOfQuotient(int32_t n, SoftExtended d) {
    return (SoftExtended(n) / d).ToNearestInt64();
  }
  [[gnu::noinline]] static int64_t SlowNearestOfProduct(SoftExtended a, int32_t n) {
    return (a * n).ToNearestInt64();
  }

  static constexpr SoftExtended Zero(bool neg) {
    SoftExtended z;
    z.neg_ = neg;
    return z;
  }

  // A significand with its top bit at 2^exp, checked against the range.
  [[gnu::always_inline]] static constexpr SoftExtended Checked(bool neg, int32_t exp, uint64_t mant) {
    if (static_cast<uint32_t>(exp - kMinExp) > static_cast<uint32_t>(kMaxExp - kMinExp)) [[unlikely]] {
      FailSoftExtended(exp > kMaxExp ? "a result too large for the extended format"
                                     : "a result too small for a normal extended number");
    }
    SoftExtended x;
    x.neg_ = neg;
    x.exp_ = exp;
    x.mant_ = mant;
    return x;
  }

  // mant + up (0 or 1); a carry out of the top makes it 2^(exp + 1).
  [[gnu::always_inline]] static constexpr SoftExtended Incremented(bool neg, int32_t exp, uint64_t mant, uint64_t up) {
    mant += up;
    if (mant == 0) [[unlikely]] {
      mant = uint64_t{1} << 63;
      ++exp;
    }
    return Checked(neg, exp, mant);
  }

  // A significand with its top bit set, the bits below it left-aligned in `low`.
  [[gnu::always_inline]] static constexpr SoftExtended Rounded(bool neg, int32_t exp, uint64_t high, uint64_t low) {
    return Incremented(neg, exp, high, RoundsUp(high, low));
  }

  // The 128-bit number high:low, whose bit 127 stands for 2^exp, normalized and
  // rounded to 64 significant bits; +0 when it is 0.
  [[gnu::always_inline]] static constexpr SoftExtended Normalized(bool neg, int32_t exp, uint64_t high, uint64_t low) {
    if (high == 0) [[unlikely]] {
      if (low == 0) return Zero(false);
      high = low;
      low = 0;
      exp -= 64;
    }
    const int lead = __builtin_clzll(high);
    high = (high << lead) | ((low >> 1) >> (63 - lead));
    low <<= lead;
    return Rounded(neg, exp - lead, high, low);
  }

  uint64_t mant_ = 0;  // 0 for zero, else with bit 63 set
  int32_t exp_ = 0;    // the value is mant_ * 2^(exp_ - 63); 0 for zero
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
