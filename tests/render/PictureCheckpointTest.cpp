// A tick rebuilt from checkpoints draws the picture the straight run drew:
// hatched capitals and names leave earlier ticks' pixels showing, which the
// checkpoints keep, whether the picture is drawn at once or by threads.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver/Checkpoints.h"
#include "driver/RunLoop.h"
#include "render/PictureCanvas.h"
#include "tick/parallel/Workers.h"
#include "world/GenerateWorld.h"

namespace {

using namespace virmal;

std::vector<uint32_t> Pixels(const PictureCanvas& picture) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < picture.Height(); ++y) {
    for (int32_t x = 0; x < picture.Width(); ++x) pixels.push_back(picture.Pixel(x, y));
  }
  return pixels;
}

// Renders each tick's picture, as the window does after every tick.
class RenderEachTick : public RunHook {
 public:
  explicit RenderEachTick(PictureCanvas& picture) : picture_(picture) {}
  bool AfterTick(const World&, const TickResult&) override {
    picture_.Render();
    return true;
  }

 private:
  PictureCanvas& picture_;
};

class PictureCheckpoint : public ::testing::TestWithParam<int> {};

TEST_P(PictureCheckpoint, ARebuiltTicksPictureIsTheStraightRuns) {
  const int drawThreads = GetParam();
  std::unique_ptr<Workers> workers = drawThreads > 1 ? std::make_unique<Workers>(drawThreads) : nullptr;
  auto world = std::make_unique<World>();
  world->N = 20;
  world->M = 30;
  // Cells narrower than a name, so that names run over their neighbours and off the map's right edge.
  world->CellW = 9;
  world->CellH = 7;
  Rng rng(1);
  GenerateWorld(*world, rng);
  EventLog log;
  PictureCanvas straight(290, 150);
  if (workers) straight.ShareDrawing(workers.get());
  Checkpoints checkpoints(Checkpoints::kDefaultBudget, 8);
  std::vector<std::vector<uint32_t>> pictures;
  for (int t = 0; t <= 60; ++t) {
    if (t > 0) RunTick(*world, rng, log, &straight);
    straight.Render();
    pictures.push_back(Pixels(straight));
    checkpoints.Offer(*world, rng.State(), &straight);
  }
  for (uint64_t tick : {0, 1, 7, 8, 9, 31, 47, 60}) {
    PictureCanvas rebuilt(290, 150);
    if (workers) rebuilt.ShareDrawing(workers.get());
    auto again = std::make_unique<World>();
    Rng againRng;
    RenderEachTick render(rebuilt);
    ASSERT_TRUE(RebuildTick(checkpoints, tick, *again, againRng, log, &rebuilt, nullptr, &render));
    rebuilt.Render();
    EXPECT_TRUE(Pixels(rebuilt) == pictures[tick]) << "tick " << tick;
  }
  // Without the picture's memory the hatches would show white where the straight picture has colour.
  PictureCanvas fresh(290, 150);
  auto again = std::make_unique<World>();
  Rng againRng;
  uint32_t state = 0;
  checkpoints.Restore(47, *again, state, nullptr);
  againRng.SetState(state);
  RunTick(*again, againRng, log, &fresh);
  EXPECT_FALSE(Pixels(fresh) == pictures[48]) << "the test's map shows no memory";
}

INSTANTIATE_TEST_SUITE_P(Drawing, PictureCheckpoint, ::testing::Values(1, 3));

}  // namespace
