// The economy pass of a 200 x 200 map after the opening ticks, alone: once as
// one thread walks it, and shared by 1, 2, 4 and 8 threads.
#include <benchmark/benchmark.h>

#include <memory>

#include "Opening.h"
#include "log/EventLog.h"
#include "tick/Economy.h"
#include "driver/RunTick.h"
#include "world/GenerateWorld.h"

namespace {

using namespace virmal;

const bench::Opening& Opening() {
  static EventLog log;  // no file: the lines are dropped
  static const bench::Opening start(200, log);
  return start;
}

void BM_Economy(benchmark::State& state) {
  const bench::Opening& start = Opening();
  auto world = std::make_unique<World>();
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start.world;
    Rng rng = start.rng;
    state.ResumeTiming();
    RunEconomy(*world, rng);
  }
}
BENCHMARK(BM_Economy)->Unit(benchmark::kMillisecond);

void BM_EconomyShared(benchmark::State& state) {
  const bench::Opening& start = Opening();
  auto world = std::make_unique<World>();
  TickTeam team(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start.world;
    Rng rng = start.rng;
    state.ResumeTiming();
    RunEconomyInParallel(*world, rng, team.workers, team.economy);
  }
}
BENCHMARK(BM_EconomyShared)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
