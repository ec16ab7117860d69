// What rewinding costs and gives, side by side in one run, on one thread:
// a 200 x 200 run (seed 1) drawn on the window's picture as it goes, once
// plain and once keeping checkpoints, 50 ticks of each in turn, to tick
// 10,000 (or the run's end); then jumps to ticks drawn at random and single
// ticks back, each rebuilt from the checkpoints with its picture.
//
// Targets: keeping checkpoints costs at most 5 % of the ticks a second; a jump
// takes at most 0.5 s, a tick back at most 0.2 s; the checkpoints never hold
// more than 300 MB. Exit status 1 when one is missed.
//
//   build/bench/virmal_rewind_bench [TICKS [JUMPS]]     (default 10000 40)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "driver/Checkpoints.h"
#include "render/PictureCanvas.h"
#include "world/GenerateWorld.h"

namespace {

using namespace virmal;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 1920, kHeight = 1012;  // the window's picture on a 1920 x 1080 display

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Run {
  std::unique_ptr<World> world = std::make_unique<World>();
  Rng rng{1};
  EventLog log;  // no output: the lines cost what they cost the passes, not a file
  PictureCanvas picture{kWidth, kHeight};
  double seconds = 0;
  uint64_t ticks = 0;
  bool over = false;
  explicit Run(int32_t n = 200, int32_t m = 200) {
    world->N = n;
    world->M = m;
    world->CellW = kWidth / m;
    world->CellH = kHeight / n;
    GenerateWorld(*world, rng);
  }
  // `count` ticks, timed; the checkpoints offered after each, when given.
  void Go(uint64_t count, Checkpoints* checkpoints) {
    const auto start = Clock::now();
    for (uint64_t k = 0; k < count && !over; ++k) {
      over = RunTick(*world, rng, log, &picture).GameOver;
      ++ticks;
      if (checkpoints && checkpoints->Due(world->TicksDone)) checkpoints->Offer(*world, rng.State(), &picture);
    }
    seconds += Seconds(Clock::now() - start);
  }
};

struct Spread {
  double median = 0, worst = 0;
};
Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  return {values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t ticks = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const int jumps = argc > 2 ? std::atoi(argv[2]) : 40;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);

  Run plain, kept;
  Checkpoints checkpoints;
  checkpoints.Offer(*kept.world, kept.rng.State(), &kept.picture);
  constexpr uint64_t kTurn = 50;
  std::printf("rewind: 200 x 200, seed 1, picture %d x %d, one thread, to tick %llu\n", kWidth, kHeight,
              static_cast<unsigned long long>(ticks));
  while (kept.ticks < ticks && !kept.over) {
    const uint64_t turn = std::min(kTurn, ticks - kept.ticks);
    plain.Go(turn, nullptr);
    kept.Go(turn, &checkpoints);
    if (kept.ticks % 1000 == 0) {
      std::fprintf(stderr, "  tick %llu: %zu moments, %.1f MB, every %llu ticks\n",
                   static_cast<unsigned long long>(kept.ticks), checkpoints.Count(), checkpoints.Bytes() / 1e6,
                   static_cast<unsigned long long>(checkpoints.Spacing()));
    }
  }
  const double plainRate = plain.ticks / plain.seconds, keptRate = kept.ticks / kept.seconds;
  const double cost = 1 - keptRate / plainRate;
  const uint64_t furthest = kept.world->TicksDone;

  // Jumps and ticks back, each into a picture of its own as a window would show it.
  Rng pick(12345);
  std::vector<double> jumpTimes, backTimes;
  auto world = std::make_unique<World>();
  Rng rng;
  EventLog log;
  for (int k = 0; k < jumps; ++k) {
    const uint64_t target = pick.Random(static_cast<uint32_t>(furthest));
    for (const bool back : {false, true}) {
      PictureCanvas picture(kWidth, kHeight);
      // A tick back is the tick before one shown: rebuilt as the window rebuilds it.
      const uint64_t tick = back ? (target > 0 ? target - 1 : 0) : target;
      const auto start = Clock::now();
      RebuildTick(checkpoints, tick, *world, rng, log, &picture, nullptr);
      (back ? backTimes : jumpTimes).push_back(Seconds(Clock::now() - start));
    }
  }
  const Spread jump = SpreadOf(jumpTimes), back = SpreadOf(backTimes);
  const double peakMb = checkpoints.PeakBytes() / 1e6;

  std::printf("%-34s %12s %12s %8s\n", "", "plain", "checkpoints", "target");
  std::printf("%-34s %12.1f %12.1f\n", "ticks a second", plainRate, keptRate);
  std::printf("%-34s %12s %11.1f%% %7s\n", "cost of keeping checkpoints", "", 100 * cost, "<= 5%");
  std::printf("%-34s %12s %12.1f %8s\n", "checkpoints at most (MB)", "", peakMb, "<= 300");
  std::printf("%-34s %12s %12zu\n", "moments kept at the end", "", checkpoints.Count());
  std::printf("%-34s %12s %12llu\n", "ticks between moments", "", static_cast<unsigned long long>(checkpoints.Spacing()));
  std::printf("%-34s %12s %12.3f %8s\n", "jump to a tick, worst (s)", "", jump.worst, "<= 0.5");
  std::printf("%-34s %12s %12.3f\n", "jump to a tick, median (s)", "", jump.median);
  std::printf("%-34s %12s %12.3f %8s\n", "one tick back, worst (s)", "", back.worst, "<= 0.2");
  std::printf("%-34s %12s %12.3f\n", "one tick back, median (s)", "", back.median);
  std::printf("reached tick %llu%s\n", static_cast<unsigned long long>(furthest), kept.over ? " (the end)" : "");
  // A small map as the window keeps it, the spacing following the clock so
  // that the moment (mostly the picture's) costs 3 % of the ticks' time:
  // whole runs in turn, as the clock must see one run's ticks alone.
  double smallPlainSeconds = 0, smallKeptSeconds = 0;
  uint64_t smallTicks = 0, smallSpacing = 0;
  for (int k = 0; k < 5; ++k) {
    Run plainRun(20, 30), keptRun(20, 30);
    plainRun.Go(UINT64_MAX, nullptr);
    Checkpoints smallCheckpoints;
    smallCheckpoints.LimitCost(0.03);
    smallCheckpoints.Offer(*keptRun.world, keptRun.rng.State(), &keptRun.picture);
    keptRun.Go(UINT64_MAX, &smallCheckpoints);
    smallPlainSeconds += plainRun.seconds;
    smallKeptSeconds += keptRun.seconds;
    smallTicks = keptRun.ticks;
    smallSpacing = smallCheckpoints.Spacing();
  }
  const double smallCost = 1 - smallPlainSeconds / smallKeptSeconds;
  std::printf("20 x 30 to its end (%llu ticks, 5 runs each in turn), as the window keeps them: %.0f and %.0f ticks "
              "a second, cost %.1f%% (<= 5%%), one moment in %llu ticks\n",
              static_cast<unsigned long long>(smallTicks), 5 * smallTicks / smallPlainSeconds,
              5 * smallTicks / smallKeptSeconds, 100 * smallCost, static_cast<unsigned long long>(smallSpacing));
  const bool met = cost <= 0.05 && smallCost <= 0.05 && peakMb <= 300 && jump.worst <= 0.5 && back.worst <= 0.2;
  std::printf("%s\n", met ? "all targets met" : "a target is missed");
  return met ? 0 : 1;
}
