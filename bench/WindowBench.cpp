// Ticks a second of the window at its fastest pace against a headless run on
// one thread, over the same ticks of the same seed: the first T ticks of an
// N x M map, the world generated in each iteration as the start button does.
//
// BM_WindowFullPace drives the real window (the offscreen platform's 1920 x
// 1080 screen, a picture of 1920 x 1012): the pace set to "as fast as
// possible" with the + key, the run started with Старт, then the window's own
// event loop until the ticks are done. Every tick draws its picture; the
// screen is shown at the display's rate. BM_HeadlessOneThread is
// `virmal --headless --threads 1`, without a picture; BM_HeadlessPicture is the
// same run drawing every tick as --png does. BM_WindowPace runs a second at
// each pace from the designed 10 a second up to as fast as possible ("asked"
// 0).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QElapsedTimer>

#include "Gui.h"
#include "render/PictureCanvas.h"
#include "shell/Headless.h"
#include "window/Main.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;

constexpr uint32_t kSeed = 12345;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "virmal-window-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void Report(benchmark::State& state, uint64_t ticks) {
  state.counters["ticks_per_second"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

void BM_WindowFullPace(benchmark::State& state) {
  bench::NeedGui();
  const auto rows = static_cast<int32_t>(state.range(0)), cols = static_cast<int32_t>(state.range(1));
  const auto ticks = static_cast<uint64_t>(state.range(2));
  Scratch scratch;
  uint64_t done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FormSettings settings;
    settings.seed = kSeed;
    settings.logPath = scratch.File("Srag.log");
    settings.saveDir = scratch.File("");
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    form->Edit1->setText(QString::number(rows));
    form->Edit2->setText(QString::number(cols));
    while (kPaces[form->Pace()] != 0) form->FasterKey();
    QApplication::processEvents();
    state.ResumeTiming();
    form->Button1Click();
    while (form->Sim().TicksDone < ticks && form->State() == TFmMain::Phase::Running) {
      QApplication::processEvents(QEventLoop::AllEvents);
    }
    done += form->Sim().TicksDone;
    state.PauseTiming();
    if (form->Picture()->Width() != 1920) state.SkipWithError("the picture is not that of a full HD display");
    form.reset();
    state.ResumeTiming();
  }
  Report(state, done);
}
BENCHMARK(BM_WindowFullPace)->Args({20, 30, 40})->Args({200, 200, 60})->Unit(benchmark::kMillisecond)->UseRealTime();

// The pace steps: a second of a 40 x 60 run at each pace the + key reaches
// from the designed one, ticks a second as the window runs them.
void BM_WindowPace(benchmark::State& state) {
  bench::NeedGui();
  const int pace = static_cast<int>(state.range(0));
  Scratch scratch;
  double rate = 0;
  for (auto _ : state) {
    FormSettings settings;
    settings.seed = kSeed;
    settings.logPath = scratch.File("Srag.log");
    settings.saveDir = scratch.File("");
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    form->Edit1->setText(QStringLiteral("40"));
    form->Edit2->setText(QStringLiteral("60"));
    while (form->Pace() < pace) form->FasterKey();
    form->Button1Click();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000 && form->State() == TFmMain::Phase::Running) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    rate = static_cast<double>(form->Sim().TicksDone) * 1e9 / static_cast<double>(clock.nsecsElapsed());
  }
  state.counters["ticks_per_second"] = rate;
  state.counters["asked"] = kPaces[pace];
}
BENCHMARK(BM_WindowPace)->DenseRange(kDesignedPace, kPaceCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunHeadlessBench(benchmark::State& state, bool picture) {
  bench::NeedGui();
  Scratch scratch;
  Options options;
  options.headless = true;
  options.rows = static_cast<int32_t>(state.range(0));
  options.cols = static_cast<int32_t>(state.range(1));
  options.ticks = static_cast<uint64_t>(state.range(2));
  options.seed = kSeed;
  options.threads = 1;
  options.quiet = true;
  options.log = scratch.File("Srag.log");
  uint64_t done = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    std::unique_ptr<PngPicture> png;
    if (picture) {
      state.PauseTiming();
      png = std::make_unique<PngPicture>(options.pictureWidth, options.pictureHeight);
      state.ResumeTiming();
    }
    if (RunHeadless(options, png.get(), out, err) != 0) state.SkipWithError(err.str().c_str());
    // "ticks T over ...": the ticks the run made.
    done += std::stoull(out.str().substr(6));
  }
  Report(state, done);
}

void BM_HeadlessOneThread(benchmark::State& state) { RunHeadlessBench(state, false); }
BENCHMARK(BM_HeadlessOneThread)->Args({20, 30, 40})->Args({200, 200, 60})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HeadlessPicture(benchmark::State& state) { RunHeadlessBench(state, true); }
BENCHMARK(BM_HeadlessPicture)->Args({20, 30, 40})->Args({200, 200, 60})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
