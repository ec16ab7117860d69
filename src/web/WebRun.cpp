#include "web/WebRun.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "log/SyncLogWriter.h"
#include "view/View.h"
#include "web/ScriptSink.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"
#include "world/Tally.h"

namespace virmal {
namespace {

// Ends a slice once its time is up, hands each tick's drawing to the canvas
// (`drawn`) or tells it the colours under the hatches of a tick run undrawn,
// and tells the timeline of each tick past the furthest.
class SliceHook final : public RunHook {
 public:
  SliceHook(WebCanvas& canvas, Timeline& timeline, WebRun::Along& states, const Rng& rng,
            const EventLog& log, double budgetMs, bool drawn)
      : canvas_(canvas),
        timeline_(timeline),
        states_(states),
        rng_(rng),
        log_(log),
        drawn_(drawn),
        deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::milli>(budgetMs))) {}
  bool AfterTick(const World& world, const TickResult& result) override {
    if (drawn_) {
      canvas_.EndFrame();
    } else {
      canvas_.Remember(world);
    }
    if (world.TicksDone == timeline_.Furthest() + 1) {
      states_.states.push_back(result.States);
      states_.leaders.push_back(result.LeaderSize);
      timeline_.Reached(world, rng_.State(), &canvas_, result.GameOver, log_.LinesWritten());
    }
    return Clock::now() < deadline_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  WebCanvas& canvas_;
  Timeline& timeline_;
  WebRun::Along& states_;
  const Rng& rng_;
  const EventLog& log_;
  bool drawn_;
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
  logError_.clear();
  log_ = std::make_unique<EventLog>();
  log_->UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<ScriptSink>(), "Srag.log"));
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
  BeginTimeline();
  // Drawn when first shown: a link that runs on at once never shows it.
  stillDue_ = true;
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
  BeginTimeline();
  stillDue_ = true;
  return true;
}

// The timeline starts at the world as it stands: 0, or a loaded world's tick.
void WebRun::BeginTimeline() {
  timeline_.Start(*world_, rng_.State(), &canvas_, log_->LinesWritten());
  const Tally tally = TallyWorld(*world_);
  statesAlong_.states.assign(1, tally.states);
  statesAlong_.leaders.assign(1, tally.leaderSize);
}

// Only a slice's last tick can be shown: its ticks run undrawn, the canvas
// kept up with the colours under the hatches, and the last is drawn as it
// stands, as a checkpoint's tick is (bench/web: drawing every tick of a
// 200 x 200 run to a link's tick cost about a tenth of its ticks' time).
// It is drawn only when the page asks for the picture: a run at full pace
// shows a few pictures a second, of twenty slices (bench/web/profile.mjs: DrawMap).
LoopResult WebRun::RunOn(EventLog& log, uint64_t ticks, double budgetMs) {
  SliceHook hook(canvas_, timeline_, statesAlong_, rng_, *log_, budgetMs, false);
  const LoopResult result = RunTicks({*world_, rng_, log, nullptr, nullptr}, {ticks, nullptr}, &hook);
  if (result.ticks > 0) stillDue_ = true;
  // The last tick's result, not the loop's end: the slice's hook may have had the last word.
  if (result.last.GameOver) {
    over_ = true;
    canvas_.HidePause();
  }
  if (result.end == LoopEnd::kLogFailed) logError_ = log_->LastError();
  return result;
}

uint64_t WebRun::Advance(uint64_t ticks, double budgetMs) {
  if (over_ || LogFailed() || ticks == 0) return 0;
  uint64_t done = 0;
  // The ticks reached already go to a log without an output: a slice ends at the furthest tick.
  if (timeline_.Replaying(*world_)) {
    const uint64_t replay = std::min(ticks, timeline_.Furthest() - world_->TicksDone);
    const LoopResult result = RunOn(timeline_.ReplayLog(), replay, budgetMs);
    done = result.ticks;
    if (done < replay || done == ticks || over_) return done;
  }
  return done + RunOn(*log_, ticks - done, budgetMs).ticks;
}

bool WebRun::GoTo(uint64_t target) {
  constexpr double kNoLimitMs = 1e12;
  if (!timeline_.Started()) return false;
  target = std::max(target, timeline_.First());
  const uint64_t now = world_->TicksDone;
  const uint64_t reached = std::min(target, timeline_.Furthest());
  const std::optional<uint64_t> nearest = timeline_.Kept().Nearest(reached);
  if (reached < now || nearest.value_or(0) > now) {
    // The replay draws its ticks: a slice's still not yet drawn is of an earlier tick.
    stillDue_ = false;
    SliceHook frames(canvas_, timeline_, statesAlong_, rng_, *log_, kNoLimitMs, true);
    if (!RebuildTick(timeline_.Kept(), reached, *world_, rng_, timeline_.ReplayLog(), &canvas_, nullptr, &frames)) {
      return false;
    }
    over_ = timeline_.Ended() && world_->TicksDone == timeline_.Furthest();
    // A checkpoint's tick itself is drawn by no tick replayed: the view pass draws it as it stands.
    if (world_->TicksDone == nearest) DrawStill();
  }
  // On to the tick: replayed up to the furthest, run with the log past it.
  while (world_->TicksDone < target && !over_ && !LogFailed()) {
    if (Advance(target - world_->TicksDone, kNoLimitMs) == 0) break;
  }
  if (over_) {
    canvas_.HidePause();
  } else {
    canvas_.ShowPause();
  }
  return world_->TicksDone == target;
}

const std::string& WebRun::Dump() {
  dump_ = FormatDump(*world_, rng_.State());
  return dump_;
}

bool WebRun::Render() {
  if (stillDue_) DrawStill();
  return canvas_.Render();
}

void WebRun::DrawStill() {
  stillDue_ = false;
  // On a copy: the leader pass names the leader in the world, which a dump
  // of a world not yet run must not see, and its log line goes nowhere.
  if (!still_) still_ = std::make_unique<World>();
  *still_ = *world_;
  EventLog unwritten;
  const Tally tally = TallyWorld(*still_);
  canvas_.BeginStill();
  DrawMap(*still_, &canvas_);
  ShowLeader(*still_, tally, unwritten, &canvas_);
  canvas_.EndFrame();
}

}  // namespace virmal
