// The worst frame of a run: the first tick of a 200 x 200 map on the picture
// of a 1920 x 1080 display, where nearly every city is still a capital, so
// nearly every cell is hatched and named.
//
// BM_WorstFrame times DrawMap + ShowLeader on the world as the first tick's
// revolt pass leaves it; BM_WorstTick times that whole first tick, drawing
// included. Both restore the same world before every iteration, untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>


#include "world/Tally.h"
#include "Gui.h"

#include "combat/Combat.h"
#include "politics/Politics.h"
#include "render/PictureCanvas.h"
#include "log/EventLog.h"
#include "log/FileSink.h"
#include "log/SyncLogWriter.h"
#include "tick/Economy.h"
#include "driver/RunTick.h"
#include "view/View.h"
#include "world/GenerateWorld.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;

constexpr uint32_t kFrameSeed = 12345;
constexpr int kSide = 200;
constexpr int32_t kPictureW = 1920, kPictureH = 1012;

// Fonts need a GUI application; the picture never needs a display.
using bench::NeedGui;

// The log of the timed tick goes to a real file in a private directory.
class ScratchLog {
 public:
  ScratchLog() {
    std::string pattern = (fs::temp_directory_path() / "virmal-frame-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    Reopen();
  }
  ~ScratchLog() {
    log_.Close();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Empties the file, so every iteration appends to a fresh log.
  void Reopen() {
    std::string error;
    const std::string path = (dir_ / "Srag.log").string();
    std::unique_ptr<FileSink> file = FileSink::Open(path, FileSink::kEmptyNow, error);
    if (!file) std::abort();
    log_.UseOutput(std::make_unique<SyncLogWriter>(std::move(file), path));
  }
  EventLog& Log() { return log_; }

 private:
  fs::path dir_;
  EventLog log_;
};

std::unique_ptr<World> FreshWorld(Rng& rng) {
  auto world = std::make_unique<World>();
  world->N = kSide;
  world->M = kSide;
  world->CellW = kPictureW / kSide;
  world->CellH = kPictureH / kSide;
  rng.SetState(kFrameSeed);
  GenerateWorld(*world, rng);
  return world;
}

int32_t CountCapitals(const World& world) {
  int32_t capitals = 0;
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) capitals += world.Gos[r][c].IsCapital ? 1 : 0;
  }
  return capitals;
}

void BM_WorstFrame(benchmark::State& state) {
  NeedGui();
  ScratchLog scratch;
  Rng rng;
  auto start = FreshWorld(rng);
  // The first tick up to the drawing pass.
  RunEconomy(*start, rng);
  ResolveCampaigns(*start, rng, scratch.Log());
  ClearSizes(*start, 1, start->N);
  ResolveAllegiances(*start);
  CheckRevolts(*start, rng, scratch.Log());
  scratch.Reopen();

  PictureCanvas picture(kPictureW, kPictureH);
  auto world = std::make_unique<World>();
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start;
    state.ResumeTiming();
    const Tally tally = TallyWorld(*world);
    DrawMap(*world, &picture);
    ShowLeader(*world, tally, scratch.Log(), &picture);
    benchmark::DoNotOptimize(picture.Pixel(kPictureW - 1, kPictureH - 1));
  }
  state.counters["capitals"] = CountCapitals(*start);
}
BENCHMARK(BM_WorstFrame)->Unit(benchmark::kMillisecond);

void BM_WorstTick(benchmark::State& state) {
  NeedGui();
  ScratchLog scratch;
  Rng startRng;
  auto start = FreshWorld(startRng);
  PictureCanvas picture(kPictureW, kPictureH);
  auto world = std::make_unique<World>();
  for (auto _ : state) {
    state.PauseTiming();
    *world = *start;
    Rng rng = startRng;
    scratch.Reopen();
    state.ResumeTiming();
    const TickResult result = RunTick(*world, rng, scratch.Log(), &picture);
    benchmark::DoNotOptimize(result);
    if (!result.LogWritten) state.SkipWithError("the log could not be written");
  }
}
BENCHMARK(BM_WorstTick)->Unit(benchmark::kMillisecond);

}  // namespace
