// The tick's passes one by one, the same program built twice: to WebAssembly,
// as the page runs them, and natively with the software type. 200 ticks of a
// 200 x 200 map of seed 1, the log dropped; prints each pass's milliseconds
// and the economy's by stretches of ticks (passes.sh runs both side by side).
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>

#include "combat/Combat.h"
#include "driver/RunTick.h"
#include "log/EventLog.h"
#include "politics/Politics.h"
#include "tick/Economy.h"
#include "view/View.h"
#include "world/GenerateWorld.h"
#include "world/Tally.h"

using namespace virmal;

int main() {
  constexpr int kSide = 200, kTicks = 200;
  constexpr const char* kPasses[] = {"economy", "campaigns", "allegiances", "revolts", "negatives", "tally", "draw"};
  using Clock = std::chrono::steady_clock;
  auto start = std::make_unique<World>();
  start->N = kSide;
  start->M = kSide;
  Rng startRng(1);
  GenerateWorld(*start, startRng);
  auto world = std::make_unique<World>(*start);
  Rng rng = startRng;
  EventLog log;
  std::array<double, std::size(kPasses)> spent{};
  double stretch[4] = {};  // the economy over ticks 0-19, 20-49, 50-99, 100-199
  for (int t = 0; t < kTicks; ++t) {
    std::size_t pass = 0;
    Clock::time_point last = Clock::now();
    auto lap = [&] {
      const Clock::time_point now = Clock::now();
      spent[pass++] += std::chrono::duration<double, std::milli>(now - last).count();
      last = now;
    };
    RunEconomy(*world, rng);
    const double before = spent[0];
    lap();
    stretch[t < 20 ? 0 : t < 50 ? 1 : t < 100 ? 2 : 3] += spent[0] - before;
    for (int32_t i = 1; i <= world->N; ++i) {
      ResolveCampaignsOnRow(*world, rng, log, i);
      ClearSizes(*world, i, i);
    }
    lap();
    ResolveAllegiances(*world);
    lap();
    CheckRevolts(*world, rng, log);
    lap();
    ClearNegativeWarriors(*world);
    lap();
    const Tally tally = TallyWorld(*world);
    lap();
    DrawMap(*world, nullptr);
    ShowLeader(*world, tally, log, nullptr);
    ++world->TicksDone;
    log.Flush();
    lap();
  }
  double total = 0;
  for (std::size_t p = 0; p < std::size(kPasses); ++p) {
    std::printf("%s %.0f ", kPasses[p], spent[p]);
    total += spent[p];
  }
  std::printf("total %.0f economy-by-ticks %.0f %.0f %.0f %.0f\n", total, stretch[0], stretch[1], stretch[2], stretch[3]);
}
