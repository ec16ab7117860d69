#pragma once
// Arithmetic shared by every pass. Reals are 80-bit x87 extended values, each
// operation rounded to nearest; fields are 32-bit and wrap like two's complement.
#include <cmath>
#include <cstdint>
#include <limits>

namespace virmal {

using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64,
              "the simulation needs the 80-bit x87 extended format");

// Nearest 64-bit integer, ties to even (the default rounding mode is never changed).
// On x87 this is the single FISTP that libm's llrintl runs, inlined: the call
// took a fifth of a headless run. Out of range and NaN give INT64_MIN either way.
inline int64_t Round(Real x) {
#if defined(__x86_64__) || defined(__i386__)
  int64_t result;
  __asm__("fistpll %0" : "=m"(result) : "t"(x) : "st");
  return result;
#else
  return std::llrint(x);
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
