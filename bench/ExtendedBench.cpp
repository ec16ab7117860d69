// The software extended type against the x87's own long double, side by side
// in one program: a city's income and a recruitment, the two formulas that
// cost the tick the most, over fixed-seed fields. Only where long double is
// the x87's 80-bit type (x86 with GCC or Clang); BM_Tick in a build with
// VIRMAL_SOFT_FLOAT=ON gives the cost over a whole tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "world/Numbers.h"

#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64 && defined(__SIZEOF_INT128__)
#include "world/SoftExtended.h"

namespace {

using namespace virmal;

// FISTP inlined, as the native numbers layer does it.
int64_t Nearest(long double x) {
  int64_t result;
  __asm__("fistpll %0" : "=m"(result) : "t"(x) : "st");
  return result;
}
int64_t Nearest(SoftExtended x) { return x.ToNearestInt64(); }

struct Fields {
  int32_t size, tax, goldRate, foodRate, gold, food;
};

std::vector<Fields> MakeFields() {
  std::vector<Fields> fields(4096);
  uint32_t s = 12345;
  auto next = [&s](uint32_t n) {
    s = s * 134775813u + 1;
    return static_cast<int32_t>((static_cast<uint64_t>(s) * n) >> 32);
  };
  for (Fields& f : fields) f = {next(2000) + 1, next(101), next(100) + 1, next(100) + 1, next(5000), next(5000)};
  return fields;
}

// As tick/Income.h works it out on a 200 x 200 map.
template <typename R>
void BM_IncomeFormula(benchmark::State& state) {
  const std::vector<Fields> fields = MakeFields();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const Fields& f : fields) {
      R factor = static_cast<R>(f.size) / 200;
      factor = factor * 200;
      factor = 1 - factor;
      const R tribute = factor * (static_cast<R>(f.tax) / 100);
      sum += Nearest(tribute * f.goldRate) + Nearest(tribute * f.foodRate);
      const R kept = 1 - static_cast<R>(f.tax) / 100;
      sum += Nearest(static_cast<R>(WrapMul(f.size, f.goldRate)) / 100);
      sum += Nearest(kept * f.foodRate) + Nearest(kept * f.goldRate);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_IncomeFormula<long double>);
BENCHMARK(BM_IncomeFormula<SoftExtended>);

// As tick/RecruitWarriors.cpp works it out, the prices included.
template <typename R>
void BM_RecruitFormula(benchmark::State& state) {
  const std::vector<Fields> fields = MakeFields();
  const R threeHalves = static_cast<R>(3) / 2, half = static_cast<R>(1) / 2;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const Fields& f : fields) {
      const R u = 1 - static_cast<R>(f.tax) / 100;
      const R goldPrice = u * 3 + 1;
      const R foodPrice = u * threeHalves + half;
      const int64_t best = std::min(Nearest(static_cast<R>(f.gold) / goldPrice), Nearest(static_cast<R>(f.food) / foodPrice));
      const int32_t recruits = best > 0 ? Low32(best) : 0;
      sum += Nearest(goldPrice * recruits) + Nearest(foodPrice * recruits);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_RecruitFormula<long double>);
BENCHMARK(BM_RecruitFormula<SoftExtended>);

}  // namespace

#endif
