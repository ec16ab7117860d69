// What looking at a run costs it: a 200 x 200 run in the window at its
// fastest pace, plain, with the log window open (L), and while the user
// zooms and pans with the wheel and a drag, the three in turn in every
// iteration so that they share the machine's state. Counters: ticks a second
// of each, and the two ratios against the plain run (1.0 costs nothing).
//   virmal_bench --benchmark_filter=WindowViewing
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Gui.h"
#include "window/LogWindow.h"
#include "window/Main.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;

enum class Looking { Plain, LogOpen, Zooming };

// The wheel and a drag, as the mouse sends them, one step each frame or so.
void Explore(TFmMain& form, int step) {
  QWidget* scene = form.ImScene;
  const QPointF at(400 + (step * 37) % 1000, 200 + (step * 53) % 600);
  const int phase = step % 24;
  if (phase < 16) {
    // Eight notches in, eight out, around a moving pointer.
    const int delta = phase < 8 ? 120 : -120;
    QWheelEvent wheel(at, scene->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(scene, &wheel);
  } else {
    QMouseEvent press(QEvent::MouseButtonPress, at, scene->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scene, &press);
    const QPointF to = at + QPointF(60, 30);
    QMouseEvent move(QEvent::MouseMove, to, scene->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scene, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, scene->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(scene, &release);
  }
}

// Ticks a second of one run of `ticks` ticks.
double RunOnce(const fs::path& dir, Looking looking, bool clear, uint64_t ticks) {
  FormSettings settings;
  settings.seed = 12345;
  settings.logPath = (dir / "Srag.log").string();
  settings.saveDir = dir.string();
  auto form = std::make_unique<TFmMain>(settings);
  form->show();
  form->Edit1->setText(QStringLiteral("200"));
  form->Edit2->setText(QStringLiteral("200"));
  while (kPaces[form->Pace()] != 0) form->FasterKey();
  if (clear) form->ViewKey();
  if (looking == Looking::LogOpen) form->LogKey();
  QApplication::processEvents();
  QElapsedTimer clock, frame;
  clock.start();
  frame.start();
  form->Button1Click();
  int step = 0;
  while (form->Sim().TicksDone < ticks && form->State() == TFmMain::Phase::Running) {
    QApplication::processEvents(QEventLoop::AllEvents);
    if (looking == Looking::Zooming && frame.elapsed() >= 16) {
      Explore(*form, step++);
      frame.restart();
    }
  }
  const double rate = static_cast<double>(form->Sim().TicksDone) * 1e9 / static_cast<double>(clock.nsecsElapsed());
  form.reset();
  return rate;
}

void BM_WindowViewing(benchmark::State& state) {
  bench::NeedGui();
  const bool clear = state.range(0) != 0;
  const auto ticks = static_cast<uint64_t>(state.range(1));
  std::string pattern = (fs::temp_directory_path() / "virmal-view-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path dir = pattern;
  double plain = 0, log = 0, zoom = 0;
  int runs = 0;
  for (auto _ : state) {
    plain += RunOnce(dir, Looking::Plain, clear, ticks);
    log += RunOnce(dir, Looking::LogOpen, clear, ticks);
    zoom += RunOnce(dir, Looking::Zooming, clear, ticks);
    ++runs;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  state.counters["plain_tps"] = plain / runs;
  state.counters["log_open_tps"] = log / runs;
  state.counters["zooming_tps"] = zoom / runs;
  state.counters["log_open_ratio"] = log / plain;
  state.counters["zooming_ratio"] = zoom / plain;
}
// The designed view, and the clear view.
BENCHMARK(BM_WindowViewing)->Args({0, 150})->Args({1, 150})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
