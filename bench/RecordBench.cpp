// What a recorded run pays per frame: the 1920 x 1012 picture of a 200 x 200
// map's first ticks scaled to the video's colours and encoded, H.264 or VP9,
// with the encoder's threads as the argument.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "driver/RunTick.h"
#include "log/EventLog.h"
#include "log/LogSink.h"
#include "log/SyncLogWriter.h"
#include "render/PictureCanvas.h"
#include "render/VideoEncoder.h"
#include "world/GenerateWorld.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;

constexpr int32_t kW = 1920, kH = 1012;

void NeedGuiForRecording() {
  static int argc = 1;
  static char name[] = "virmal_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(argc, argv);
}

// The log's lines are not what is timed here.
class DropSink : public LogSink {
 public:
  long Write(const char*, std::size_t size) override { return static_cast<long>(size); }
};

// The pictures of the first ticks in a row, as a recording gets them.
struct FirstTicks {
  static constexpr int kTicks = 24;
  std::vector<std::unique_ptr<PictureCanvas>> frames;
  FirstTicks() {
    auto world = std::make_unique<World>();
    world->N = world->M = 200;
    world->CellW = kW / 200;
    world->CellH = kH / 200;
    Rng rng;
    rng.SetState(12345);
    GenerateWorld(*world, rng);
    EventLog log;
    log.UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<DropSink>(), "none"));
    PictureCanvas picture(kW, kH);
    for (int t = 0; t < kTicks; ++t) {
      RunTick(*world, rng, log, &picture);
      frames.push_back(std::make_unique<PictureCanvas>(kW, kH));
      // The canvas keeps its pixels from tick to tick; a copy of them is the frame.
      const QImage image = picture.Image();
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
          const uint32_t p = picture.Pixel(x, y);
          frames.back()->DrawCell(x, y, x + 1, y + 1, Rgb{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)}, false);
        }
      }
    }
  }
};

void RecordFrames(benchmark::State& state, const char* extension) {
  NeedGuiForRecording();
  static FirstTicks ticks;
  const fs::path path = fs::temp_directory_path() / ("virmal-record-bench" + std::string(extension));
  VideoEncoder video;
  std::string error;
  if (!video.Open(path.string(), VideoSettings{kW, kH, 10, static_cast<int32_t>(state.range(0))}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  int64_t k = 0;
  for (auto _ : state) {
    // Back and forth through the ticks, so that each frame follows a neighbour.
    const int64_t step = k++ % (2 * FirstTicks::kTicks - 2);
    const int64_t t = step < FirstTicks::kTicks ? step : 2 * FirstTicks::kTicks - 2 - step;
    if (!video.AddFrame(ticks.frames[static_cast<std::size_t>(t)]->Image(), error)) state.SkipWithError(error.c_str());
  }
  // The frames the codec still holds count too.
  if (!video.Close(error)) state.SkipWithError(error.c_str());
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  fs::remove(path);
}

void BM_RecordMp4(benchmark::State& state) { RecordFrames(state, ".mp4"); }
void BM_RecordWebm(benchmark::State& state) { RecordFrames(state, ".webm"); }
BENCHMARK(BM_RecordMp4)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordWebm)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
