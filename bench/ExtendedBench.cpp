// The software extended type against the x87's own long double, side by side
// in one program: a city's income and a recruitment, the two formulas that
// cost the tick the most, over fixed-seed fields. Only where long double is
// the x87's 80-bit type (x86 with GCC or Clang); BM_Tick in a build with
// VIRMAL_SOFT_FLOAT=ON gives the cost over a whole tick, and bench/speed the
// whole run's. The single steps follow, for a change to one of them.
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

// The steps the formulas are made of, one kind at a time, each type its own
// way: a share times a field rounded to an integer (income, dispatch, the
// charges), a field over a price rounded (recruitment), a sum of shares.
template <typename R>
std::vector<R> Shares(const std::vector<Fields>& fields) {
  std::vector<R> shares;
  for (const Fields& f : fields) shares.push_back(static_cast<R>(f.gold + 1) / (f.size + 7));
  return shares;
}

template <typename R>
void BM_FieldTimesShareRounded(benchmark::State& state) {
  const std::vector<Fields> fields = MakeFields();
  const std::vector<R> shares = Shares<R>(fields);
  for (auto _ : state) {
    int64_t sum = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) sum += Nearest(shares[k] * fields[k].goldRate);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_FieldTimesShareRounded<long double>);
BENCHMARK(BM_FieldTimesShareRounded<SoftExtended>);

template <typename R>
void BM_FieldOverShareRounded(benchmark::State& state) {
  const std::vector<Fields> fields = MakeFields();
  const std::vector<R> shares = Shares<R>(fields);
  for (auto _ : state) {
    int64_t sum = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) sum += Nearest(static_cast<R>(fields[k].food) / shares[k]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BM_FieldOverShareRounded<long double>);
BENCHMARK(BM_FieldOverShareRounded<SoftExtended>);

template <typename R>
void BM_SumOfSharesRounded(benchmark::State& state) {
  const std::vector<Fields> fields = MakeFields();
  const std::vector<R> shares = Shares<R>(fields);
  for (auto _ : state) {
    int64_t sum = 0;
    for (std::size_t k = 0; k + 1 < shares.size(); ++k) sum += Nearest(shares[k] + shares[k + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size() - 1));
}
BENCHMARK(BM_SumOfSharesRounded<long double>);
BENCHMARK(BM_SumOfSharesRounded<SoftExtended>);

}  // namespace

#endif
