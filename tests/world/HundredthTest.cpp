// The size bonus's integer form against the division it replaces, in this
// build's own extended type: every remainder class around each tie, the
// extremes of the field, and a dense run of small products, where the
// passes' products lie. bench/HundredthBench.cpp checks all 2^32 values.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "world/Numbers.h"

namespace virmal {
namespace {

int64_t ByDivision(int32_t x) { return Round(static_cast<Real>(x) / 100); }

TEST(HundredthInIntegers, TiesGoToTheEvenNeighbour) {
  struct Row {
    int32_t x;
    int64_t want;
  };
  const Row rows[] = {{50, 0},     {150, 2},     {250, 2},   {-50, 0},    {-150, -2}, {-250, -2},
                      {49, 0},     {51, 1},      {-49, 0},   {-51, -1},   {0, 0},     {99, 1},
                      {-99, -1},   {2147483647, 21474836},   {-2147483647 - 1, -21474836},
                      {2147483550, 21474836},   {2147483450, 21474834}};
  for (const Row& row : rows) {
    EXPECT_EQ(HundredthInIntegers(row.x), row.want) << row.x;
    EXPECT_EQ(ByDivision(row.x), row.want) << row.x;
  }
}

// Each remainder 0..99 of each sign, on even and odd quotients from the
// smallest to the largest the field allows.
TEST(HundredthInIntegers, EveryRemainderOnEvenAndOddQuotients) {
  const int64_t quotients[] = {0, 1, 2, 3, 1000, 1001, 65535, 65536, 1 << 24, (1 << 24) + 1, 21474834, 21474835};
  for (const int64_t q : quotients) {
    for (int64_t r = 0; r < 100; ++r) {
      for (const int64_t sign : {1, -1}) {
        const int64_t wide = sign * (q * 100 + r);
        if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) continue;
        const auto x = static_cast<int32_t>(wide);
        ASSERT_EQ(HundredthInIntegers(x), ByDivision(x)) << x;
      }
    }
  }
  // The ends of the field, where the magnitude of the smallest has no positive twin.
  for (int64_t k = 0; k <= 300; ++k) {
    for (const int64_t wide : {std::numeric_limits<int32_t>::max() - k, std::numeric_limits<int32_t>::min() + k}) {
      const auto x = static_cast<int32_t>(wide);
      ASSERT_EQ(HundredthInIntegers(x), ByDivision(x)) << x;
    }
  }
}

// Every product of a state of up to 40,000 cities and a rate up to 25, and a
// fixed-seed spread over the whole field.
TEST(HundredthInIntegers, DenseAndSpreadSamples) {
  for (int32_t x = -1'000'000; x <= 1'000'000; ++x) ASSERT_EQ(HundredthInIntegers(x), ByDivision(x)) << x;
  uint32_t s = 1;
  for (int k = 0; k < 1'000'000; ++k) {
    s = s * 134775813u + 1;
    const auto x = static_cast<int32_t>(s);
    ASSERT_EQ(HundredthInIntegers(x), ByDivision(x)) << x;
  }
}

}  // namespace
}  // namespace virmal
