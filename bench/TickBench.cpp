// Headless cost of the simulation: one tick of an N x N map with the event log
// going to a real file, and the generation of a fresh world.
//
// BM_Tick measures the same tick every iteration: the world is generated from a
// fixed seed and run through the opening ticks (Opening.h), and each iteration restores that
// snapshot (untimed) and times the next tick. Steady ticks would drift from the
// busy opening towards the quiet end game as the benchmark runs, so their
// average would depend on how many iterations the library chose. The tick after
// the warm-up is the busiest of a run (about two log lines per city, most of
// them siege rounds) and behaves alike at every map size, so time per city is
// comparable across the sizes.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Opening.h"
#include "TickPassByPass.h"
#include "log/BackgroundLogWriter.h"
#include "log/EventLog.h"
#include "log/FileSink.h"
#include "log/SyncLogWriter.h"
#include "driver/RunTick.h"
#include "combat/Combat.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "view/View.h"
#include "world/GenerateWorld.h"
#include "world/Tally.h"
#include "world/Random.h"
#include "world/World.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;


// A private directory for the log, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "virmal-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Empties the file; the window's writer, or with `background` a headless run's.
void OpenOrAbort(EventLog& log, const std::string& path, bool background = false) {
  std::string error;
  std::unique_ptr<FileSink> file = FileSink::Open(path, FileSink::kEmptyNow, error);
  if (!file) std::abort();
  if (background) {
    log.UseOutput(std::make_unique<BackgroundLogWriter>(std::move(file), path));
  } else {
    log.UseOutput(std::make_unique<SyncLogWriter>(std::move(file), path));
  }
}

// Time per city: seconds per iteration divided by the cities of the map.
void ReportPerCity(benchmark::State& state, int side) {
  state.counters["per_city"] = benchmark::Counter(static_cast<double>(side) * side,
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_Tick(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  TempDir dir;
  const std::string logPath = (dir.Path() / "Srag.log").string();
  EventLog log;
  OpenOrAbort(log, logPath);

  const bench::Opening start(side, log);

  auto world = std::make_unique<World>();
  uint64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start.world;
    Rng rng = start.rng;
    // Reopening empties the file, so every timed tick appends to a fresh log.
    OpenOrAbort(log, logPath);
    const uint64_t linesBefore = log.LinesWritten();
    state.ResumeTiming();

    const TickResult result = RunTick(*world, rng, log, nullptr);
    benchmark::DoNotOptimize(result);

    state.PauseTiming();
    if (!result.LogWritten) state.SkipWithError("the log could not be written");
    lines = log.LinesWritten() - linesBefore;
    state.ResumeTiming();
  }
  ReportPerCity(state, side);
  state.counters["log_lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Tick)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// The same tick as a headless run makes it: the default team of threads, and
// the log's text made and written by the log's thread (its work on one tick
// overlaps the next iteration, as it overlaps the next tick in a run).
void BM_TickShared(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  TempDir dir;
  const std::string logPath = (dir.Path() / "Srag.log").string();
  EventLog log;
  OpenOrAbort(log, logPath, true);

  const bench::Opening start(side, log);

  TickTeam team(Workers::DefaultCount());
  auto world = std::make_unique<World>();
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start.world;
    Rng rng = start.rng;
    state.ResumeTiming();

    const TickResult result = RunTick(*world, rng, log, nullptr, &team);
    benchmark::DoNotOptimize(result);
    if (!result.LogWritten) state.SkipWithError("the log could not be written");
  }
  ReportPerCity(state, side);
  state.counters["threads"] = team.workers.Count();
}
BENCHMARK(BM_TickShared)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where one thread's tick spends its time, pass by pass, in nanoseconds per
// city: RunTick's steps one by one, over 200 ticks of a 200 x 200 map of
// seed 1 from its start, the log dropped. A guide to where to look, as the
// clock's reads add a little to every pass; the ticks' own cost is BM_Tick's.
void BM_TickPasses(benchmark::State& state) {
  constexpr int kSide = 200, kTicks = 200;
  using Clock = std::chrono::steady_clock;
  std::array<double, std::size(bench::kTickPasses)> spent{};
  auto start = std::make_unique<World>();
  start->N = kSide;
  start->M = kSide;
  Rng startRng(1);
  GenerateWorld(*start, startRng);
  auto world = std::make_unique<World>();
  EventLog log;
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start;
    Rng rng = startRng;
    state.ResumeTiming();
    for (int t = 0; t < kTicks; ++t) {
      std::size_t pass = 0;
      Clock::time_point last = Clock::now();
      bench::TickPassByPass(*world, rng, log, [&] {
        const Clock::time_point now = Clock::now();
        spent[pass++] += std::chrono::duration<double, std::nano>(now - last).count();
        last = now;
      });
    }
  }
  const double cities = static_cast<double>(state.iterations()) * kTicks * kSide * kSide;
  for (std::size_t p = 0; p < std::size(bench::kTickPasses); ++p) {
    state.counters[bench::kTickPasses[p]] = spent[p] / cities;
  }
}
BENCHMARK(BM_TickPasses)->Unit(benchmark::kMillisecond);

void BM_GenerateWorld(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  auto world = std::make_unique<World>();
  world->N = side;
  world->M = side;
  for (auto _ : state) {
    Rng rng(bench::Opening::kSeed);
    GenerateWorld(*world, rng);
    benchmark::DoNotOptimize(world->Gos[side][side]);
  }
  ReportPerCity(state, side);
}
BENCHMARK(BM_GenerateWorld)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
