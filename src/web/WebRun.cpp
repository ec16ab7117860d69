#include "web/WebRun.h"

#include <chrono>

#include "log/SyncLogWriter.h"
#include "view/View.h"
#include "web/MemorySink.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

// Ends a slice once its time is up and hands each tick's drawing to the canvas.
class SliceHook final : public RunHook {
 public:
  SliceHook(WebCanvas& canvas, double budgetMs)
      : canvas_(canvas),
        deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(budgetMs))) {}
  bool AfterTick(const World&, const TickResult&) override {
    canvas_.EndFrame();
    return Clock::now() < deadline_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  WebCanvas& canvas_;
  Clock::time_point deadline_;
};

constexpr int32_t kMostSide = 200;

}  // namespace

WebRun::WebRun() : world_(std::make_unique<World>()) {}
WebRun::~WebRun() = default;

uint64_t WebRun::Tick() const { return world_->TicksDone; }
int32_t WebRun::Rows() const { return world_->N; }
int32_t WebRun::Cols() const { return world_->M; }

void WebRun::OpenLog() {
  logBytes_.clear();
  logError_.clear();
  log_ = std::make_unique<EventLog>();
  log_->UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<MemorySink>(logBytes_), "Srag.log"));
}

bool WebRun::Start(int32_t rows, int32_t cols, uint32_t seed, int32_t width, int32_t height, std::string& error) {
  if (rows < 1 || rows > kMostSide || cols < 1 || cols > kMostSide) {
    error = "the map's rows and columns must be 1 to 200";
    return false;
  }
  auto world = std::make_unique<World>();
  world->N = rows;
  world->M = cols;
  // Cell sizes as the start button computes them from the picture.
  world->CellW = width / cols;
  world->CellH = height / rows;
  world_ = std::move(world);
  rng_.SetState(seed);
  OpenLog();
  GenerateWorld(*world_, rng_);
  over_ = false;
  canvas_.Resize(width, height);
  return true;
}

bool WebRun::Load(std::string_view text, const std::string& name, int32_t width, int32_t height,
                  std::string& error) {
  auto world = std::make_unique<World>();
  uint32_t state = 0;
  std::string why;
  if (!ParseDump(text, *world, state, why)) {
    error = "bad dump " + name + ", " + why;
    return false;
  }
  world->CellW = width / world->M;
  world->CellH = height / world->N;
  world_ = std::move(world);
  rng_.SetState(state);
  OpenLog();
  over_ = false;
  canvas_.Resize(width, height);
  return true;
}

uint64_t WebRun::Advance(uint64_t ticks, double budgetMs) {
  if (over_ || LogFailed() || ticks == 0) return 0;
  SliceHook hook(canvas_, budgetMs);
  const LoopResult result = RunTicks({*world_, rng_, *log_, &canvas_, nullptr}, {ticks, nullptr}, &hook);
  // The last tick's result, not the loop's end: the slice's hook may have had the last word.
  if (result.last.GameOver) {
    over_ = true;
    canvas_.HidePause();
  }
  if (result.end == LoopEnd::kLogFailed) logError_ = log_->LastError();
  return result.ticks;
}

const std::string& WebRun::Dump() {
  dump_ = FormatDump(*world_, rng_.State());
  return dump_;
}

void WebRun::DrawWorld() {
  for (int32_t r = 1; r <= world_->N; ++r) {
    for (int32_t c = 1; c <= world_->M; ++c) {
      const Gostvo& city = world_->Gos[r][c];
      canvas_.DrawCell((c - 1) * world_->CellW, (r - 1) * world_->CellH, c * world_->CellW, r * world_->CellH,
                       {static_cast<uint8_t>(city.ColorR), static_cast<uint8_t>(city.ColorG),
                        static_cast<uint8_t>(city.ColorB)},
                       city.IsCapital);
    }
  }
  canvas_.EndFrame();
}

}  // namespace virmal
