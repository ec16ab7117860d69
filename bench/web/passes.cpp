// The tick's passes one by one, the same program built twice: to WebAssembly,
// as the page runs them, and natively with the software type. 200 ticks of a
// 200 x 200 map of seed 1, the log dropped; prints each pass's milliseconds
// and the economy's by stretches of ticks (passes.sh runs both side by side).
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>

#include "../TickPassByPass.h"
#include "world/GenerateWorld.h"

using namespace virmal;

int main() {
  constexpr int kSide = 200, kTicks = 200;
  using Clock = std::chrono::steady_clock;
  auto world = std::make_unique<World>();
  world->N = kSide;
  world->M = kSide;
  Rng rng(1);
  GenerateWorld(*world, rng);
  EventLog log;
  std::array<double, std::size(bench::kTickPasses)> spent{};
  double stretch[4] = {};  // the economy over ticks 0-19, 20-49, 50-99, 100-199
  for (int t = 0; t < kTicks; ++t) {
    std::size_t pass = 0;
    Clock::time_point last = Clock::now();
    bench::TickPassByPass(*world, rng, log, [&] {
      const Clock::time_point now = Clock::now();
      const double ms = std::chrono::duration<double, std::milli>(now - last).count();
      if (pass == 0) stretch[t < 20 ? 0 : t < 50 ? 1 : t < 100 ? 2 : 3] += ms;
      spent[pass++] += ms;
      last = now;
    });
  }
  double total = 0;
  for (std::size_t p = 0; p < std::size(bench::kTickPasses); ++p) {
    std::printf("%s %.0f ", bench::kTickPasses[p], spent[p]);
    total += spent[p];
  }
  std::printf("total %.0f economy-by-ticks %.0f %.0f %.0f %.0f\n", total, stretch[0], stretch[1], stretch[2], stretch[3]);
}
