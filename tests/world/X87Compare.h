#pragma once
// Side by side: the x87's own long double and SoftExtended. A value's bits,
// a fixed-seed source of operands, and a record of every value a formula
// works out, so that two runs of a formula can be compared bit for bit.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "world/Numbers.h"

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64 && defined(__SIZEOF_INT128__)
#define VIRMAL_TEST_HAS_X87 1
#else
#define VIRMAL_TEST_HAS_X87 0
#endif

#if VIRMAL_TEST_HAS_X87
#include <cmath>

#include "world/SoftExtended.h"

namespace virmal::testing {

using X87 = long double;
using Bits = SoftExtended::Bits;

inline Bits BitsOf(X87 x) {
  Bits b;
  std::memcpy(&b.Significand, &x, 8);
  std::memcpy(&b.SignExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return b;
}
inline Bits BitsOf(SoftExtended x) { return x.ToBits(); }

inline X87 X87FromBits(Bits b) {
  X87 x = 0;
  std::memcpy(&x, &b.Significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &b.SignExponent, 2);
  return x;
}
inline SoftExtended ToSoft(X87 x) { return SoftExtended::FromBits(BitsOf(x)); }

inline std::string Show(Bits b) {
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", b.SignExponent, static_cast<unsigned long long>(b.Significand));
  return text;
}
inline std::string Show(X87 x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", x);
  return text + std::string(" [") + Show(BitsOf(x)) + "]";
}

// FISTP: libm's llrintl is that one instruction.
inline int64_t Nearest(X87 x) { return std::llrint(x); }
inline int64_t Nearest(SoftExtended x) { return x.ToNearestInt64(); }

// The non-integer constants, each type its own way: the x87's from the
// compiler's literals, SoftExtended's worked out by its own division.
template <typename R>
struct Constants;
template <>
struct Constants<X87> {
  static X87 Fifth() { return 0.2L; }
  static X87 Half() { return 0.5L; }
  static X87 ThreeHalves() { return 1.5L; }
  static X87 NinetySevenHundredths() { return 0.97L; }
};
template <>
struct Constants<SoftExtended> {
  static SoftExtended Fifth() { return SoftExtended(1) / 5; }
  static SoftExtended Half() { return SoftExtended(1) / 2; }
  static SoftExtended ThreeHalves() { return SoftExtended(3) / 2; }
  static SoftExtended NinetySevenHundredths() { return SoftExtended(97) / 100; }
};

// SplitMix64: a fixed seed gives the same operands on every run.
class Operands {
 public:
  explicit Operands(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t In(int64_t lo, int64_t hi) {
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    const uint64_t offset = span == 0 ? Next() : Next() % span;
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
  }
  int32_t Int32() { return static_cast<int32_t>(Next()); }
  bool Coin() { return (Next() & 1) != 0; }
  // A normal number with a random significand, its top bit at 2^exp.
  X87 Normal(int32_t expLo, int32_t expHi) {
    const uint16_t biased = static_cast<uint16_t>(In(expLo, expHi) + 16383);
    return X87FromBits({static_cast<uint16_t>(biased | (Coin() ? 0x8000 : 0)), Next() | (uint64_t{1} << 63)});
  }

 private:
  uint64_t state_;
};

// Every value a formula works out, in order: the reals by their bits, the
// integers and tests as they are.
struct Trace {
  std::vector<Bits> reals;
  std::vector<int64_t> integers;

  void Clear() {
    reals.clear();
    integers.clear();
  }
  void operator()(X87 x) { reals.push_back(BitsOf(x)); }
  void operator()(SoftExtended x) { reals.push_back(BitsOf(x)); }
  void operator()(int64_t v) { integers.push_back(v); }
  bool operator==(const Trace&) const = default;
};

inline std::string Difference(const Trace& x87, const Trace& soft) {
  std::string text;
  for (std::size_t k = 0; k < x87.reals.size() && k < soft.reals.size(); ++k) {
    if (x87.reals[k] == soft.reals[k]) continue;
    text += "real #" + std::to_string(k) + ": x87 " + Show(x87.reals[k]) + ", soft " + Show(soft.reals[k]) + "; ";
    break;
  }
  for (std::size_t k = 0; k < x87.integers.size() && k < soft.integers.size(); ++k) {
    if (x87.integers[k] == soft.integers[k]) continue;
    text += "integer #" + std::to_string(k) + ": x87 " + std::to_string(x87.integers[k]) + ", soft " +
            std::to_string(soft.integers[k]) + "; ";
    break;
  }
  if (x87.reals.size() != soft.reals.size() || x87.integers.size() != soft.integers.size()) text += "lengths differ";
  return text;
}

// Runs a formula, written once for any number type R, with both types and
// counts the operands on which they part; the first few are described.
class SideBySide {
 public:
  // `formula(R{}, trace)` records its values in `trace`; `operands()` names
  // them, asked only when the two part.
  template <typename Formula, typename Describe>
  void Compare(Formula formula, Describe operands) {
    ++compared_;
    x87_.Clear();
    soft_.Clear();
    formula(X87{}, x87_);
    formula(SoftExtended{}, soft_);
    if (x87_ == soft_) return;
    if (++differing_ <= 5) described_ += operands() + ": " + Difference(x87_, soft_) + "\n";
  }
  int64_t Compared() const { return compared_; }
  int64_t Differing() const { return differing_; }
  const std::string& Described() const { return described_; }

 private:
  Trace x87_, soft_;
  int64_t compared_ = 0;
  int64_t differing_ = 0;
  std::string described_;
};

}  // namespace virmal::testing

#endif
