#pragma once
// One run as the page holds it: the world, its generator, the log kept in
// memory and the canvas. The page's script drives it a slice at a time through
// the driver's run loop, so that its worker stays free to answer the page.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "driver/RunLoop.h"
#include "driver/Timeline.h"
#include "web/WebCanvas.h"

namespace virmal {

class WebRun {
 public:
  WebRun();
  ~WebRun();

  // A new world of rows x cols from `seed`, shown on a picture of width x height;
  // false, with `error` in the command line's words, for a size out of range.
  bool Start(int32_t rows, int32_t cols, uint32_t seed, int32_t width, int32_t height, std::string& error);
  // The world of a dump, checked whole as --load checks it; on a fault `error`
  // says what is wrong (after "virmal: ") and the run held is untouched.
  bool Load(std::string_view text, const std::string& name, int32_t width, int32_t height, std::string& error);

  // Runs up to `ticks` ticks, stopping early once `budgetMs` has passed; the
  // ticks run. The last tick run is the frame Render shows. A tick reached
  // before is replayed without the log, which holds it already.
  uint64_t Advance(uint64_t ticks, double budgetMs);
  // Shows tick `target` (at least the run's first): one reached already is
  // rebuilt from the nearest checkpoint, or replayed on from the tick shown
  // when that is nearer; one beyond the furthest is run to with the log.
  // False when the run ended (or its log failed) short of it.
  bool GoTo(uint64_t target);
  // The run's first tick (0, or a loaded world's), the furthest reached.
  uint64_t First() const { return timeline_.First(); }
  uint64_t Furthest() const { return timeline_.Furthest(); }
  // After each tick, first to furthest, for the timeline bar and the chart:
  // the states on the map and the leader's cities.
  struct Along {
    std::vector<int32_t> states, leaders;
  };
  const Along& StatesAlong() const { return statesAlong_; }
  // The event log's lines up to the tick shown, for the log panel.
  // (0 before a run has started: a page asks for its frame whatever it holds.)
  uint64_t LinesShown() const { return timeline_.Started() ? timeline_.LinesAt(world_->TicksDone) : 0; }

  bool Over() const { return over_; }
  bool LogFailed() const { return !logError_.empty(); }
  const std::string& LogError() const { return logError_; }
  uint64_t Tick() const;
  int32_t Rows() const;
  int32_t Cols() const;
  // The dump of the world now, kept until the next call.
  const std::string& Dump();
  // Where Start and Load say what was wrong, for the page to read.
  std::string& Error() { return error_; }
  WebCanvas& Canvas() { return canvas_; }
  // The frame to show into the canvas's pixels (WebCanvas::Render), the last
  // slice's tick drawn first if it was not yet.
  bool Render();
  // For the page's boxes (the tooltip, the outline, the clear view, the chart), read in place.
  const World& Shown() const { return *world_; }

 private:
  void OpenLog();
  // The world as it stands, drawn by the view's passes as a tick draws it: the
  // first tick's picture (a world generated or loaded), or a rebuilt tick's.
  void DrawStill();
  void BeginTimeline();
  // Runs up to `ticks` ticks on `log` within the slice's time.
  LoopResult RunOn(EventLog& log, uint64_t ticks, double budgetMs);

  std::unique_ptr<World> world_;
  std::unique_ptr<World> still_;  // DrawStill's copy, kept: a world is megabytes
  Rng rng_;
  std::unique_ptr<EventLog> log_;
  std::string logError_;
  std::string dump_, error_;
  WebCanvas canvas_;
  // Half the window's budget: with a whole 200 x 200 run's log kept the tab stays within 512 MB.
  static constexpr std::size_t kCheckpointBudget = std::size_t{128} << 20;
  Timeline timeline_{kCheckpointBudget};
  Along statesAlong_;
  bool over_ = false;
  bool stillDue_ = false;  // the last slice's tick is the frame to show, not yet drawn
};

}  // namespace virmal
