// The size bonus, Round(S * GoldRate / 100), by the extended division and by
// its integer form (world/Numbers.h), and the check that the two agree on all
// 2^32 products, too long for a test: run it alone with
//   virmal_bench --benchmark_filter=WholeRange
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/Numbers.h"

namespace {

using namespace virmal;

std::vector<int32_t> Products() {
  std::vector<int32_t> products(4096);
  uint32_t s = 12345;
  for (int32_t& p : products) {
    s = s * 134775813u + 1;
    // A state's size times a rate, as the passes meet them.
    p = static_cast<int32_t>((static_cast<uint64_t>(s) * 40000) >> 32) * 25;
  }
  return products;
}

void BM_HundredthByDivision(benchmark::State& state) {
  const std::vector<int32_t> products = Products();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const int32_t p : products) sum += Round(static_cast<Real>(p) / 100);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(products.size()));
}
BENCHMARK(BM_HundredthByDivision);

void BM_HundredthInIntegers(benchmark::State& state) {
  const std::vector<int32_t> products = Products();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const int32_t p : products) sum += HundredthInIntegers(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(products.size()));
}
BENCHMARK(BM_HundredthInIntegers);

// Every 32-bit value once; an error names the first that differs.
void BM_HundredthWholeRange(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t u = 0;
    do {
      const auto x = static_cast<int32_t>(u);
      if (HundredthInIntegers(x) != Round(static_cast<Real>(x) / 100)) {
        state.SkipWithError(("differs at " + std::to_string(x)).c_str());
        return;
      }
    } while (++u != 0);
  }
}
BENCHMARK(BM_HundredthWholeRange)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
