// A picture drawn by threads in bands, in two steps or at once, keeping the
// cells that have not changed: after every tick of whole runs it holds
// exactly the pixels of the picture drawn at once as the passes ask.
#include <memory>

#include <gtest/gtest.h>

#include "driver/RunTick.h"
#include "log/EventLog.h"
#include "render/PictureCanvas.h"
#include "tick/parallel/Workers.h"
#include "world/GenerateWorld.h"

namespace {

using namespace virmal;

// A canvas that forwards every call to two pictures.
class BothCanvases : public MapCanvas {
 public:
  BothCanvases(PictureCanvas& a, PictureCanvas& b) : a_(a), b_(b) {}
  void DrawCell(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Rgb color, bool hatched) override {
    a_.DrawCell(x1, y1, x2, y2, color, hatched);
    b_.DrawCell(x1, y1, x2, y2, color, hatched);
  }
  void DrawName(int32_t x, int32_t y, const StateName& name) override {
    a_.DrawName(x, y, name);
    b_.DrawName(x, y, name);
  }
  void ShowStatus(std::string_view text) override {
    a_.ShowStatus(text);
    b_.ShowStatus(text);
  }

 private:
  PictureCanvas& a_;
  PictureCanvas& b_;
};

struct RunRow {
  const char* name;
  int32_t rows, cols;
  int32_t width, height;  // of the picture: heights that are no multiple of 8, cells of odd sizes
  uint32_t seed;
  int ticks;
  int threads;
  bool twoSteps;
};

void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

class SharedDrawingTest : public ::testing::TestWithParam<RunRow> {};

TEST_P(SharedDrawingTest, EveryTickGivesThePixelsOfThePictureDrawnAtOnce) {
  const RunRow& row = GetParam();
  auto world = std::make_unique<World>();
  world->N = row.rows;
  world->M = row.cols;
  world->CellW = row.width / row.cols;
  world->CellH = row.height / row.rows;
  Rng rng(row.seed);
  GenerateWorld(*world, rng);
  EventLog log;  // without an output: the test looks at the pictures only
  Workers workers(row.threads);
  PictureCanvas atOnce(row.width, row.height), shared(row.width, row.height);
  shared.ShareDrawing(&workers);
  BothCanvases both(atOnce, shared);
  for (int tick = 1; tick <= row.ticks; ++tick) {
    const TickResult result = RunTick(*world, rng, log, &both);
    if (row.twoSteps) {
      shared.StartRender();
      shared.FinishRender();
    } else {
      shared.Render();
    }
    ASSERT_TRUE(atOnce.Image() == shared.Image()) << "tick " << tick;
    if (result.GameOver) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SharedDrawingTest,
    ::testing::Values(RunRow{"FullHd20x30", 20, 30, 1920, 1012, 777, 60, 4, false},
                      RunRow{"FullHd200x200", 200, 200, 1920, 1012, 12345, 25, 6, true},
                      RunRow{"OddCells7x9", 7, 9, 1366, 717, 3, 200, 3, true},
                      RunRow{"OneRowTall", 1, 50, 1000, 37, 10, 120, 2, false},
                      RunRow{"TinyCells", 120, 160, 500, 301, 99, 15, 5, true},
                      RunRow{"OneThreadNoBands", 9, 11, 640, 479, 5, 80, 1, false}),
    [](const ::testing::TestParamInfo<RunRow>& info) { return std::string(info.param.name); });

TEST(SharedDrawingTest, AStartedFrameIsDrawnWhileTheNextIsKeptAndBothEndUpWhole) {
  Workers workers(3);
  PictureCanvas atOnce(64, 40), shared(64, 40);
  shared.ShareDrawing(&workers);
  BothCanvases both(atOnce, shared);
  both.DrawCell(0, 0, 32, 40, {255, 0, 0}, false);
  shared.StartRender();
  // The next frame is drawn while the first is still with the threads.
  both.DrawCell(32, 0, 64, 40, {0, 0, 255}, true);
  both.DrawName(10, 10, StateName::From("ABCD"));
  shared.StartRender();  // waits for the first, hands over the second
  shared.FinishRender();
  EXPECT_TRUE(atOnce.Image() == shared.Image());
  EXPECT_EQ(shared.Pixel(0, 0), 0xFF0000u);
}

}  // namespace
