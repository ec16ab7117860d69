#pragma once
// One run as the page holds it: the world, its generator, the log kept in
// memory and the canvas. The page's script drives it a slice at a time through
// the driver's run loop, so that its worker stays free to answer the page.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/RunLoop.h"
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
  // ticks run. The last tick run is the frame Render shows.
  uint64_t Advance(uint64_t ticks, double budgetMs);

  bool Over() const { return over_; }
  bool LogFailed() const { return !logError_.empty(); }
  const std::string& LogError() const { return logError_; }
  uint64_t Tick() const;
  int32_t Rows() const;
  int32_t Cols() const;
  // The log's bytes written since the last TakeLog; the caller copies them out
  // before the next call that runs a tick.
  std::string& LogBytes() { return logBytes_; }
  // The dump of the world now, kept until the next call.
  const std::string& Dump();
  // Where Start and Load say what was wrong, for the page to read.
  std::string& Error() { return error_; }
  WebCanvas& Canvas() { return canvas_; }
  // For the page's boxes (the tooltip, the outline, the clear view, the chart), read in place.
  const World& Shown() const { return *world_; }
  // The world's cells, as a tick 0 picture: the generated world before any tick.
  void DrawWorld();

 private:
  void OpenLog();

  std::unique_ptr<World> world_;
  Rng rng_;
  std::unique_ptr<EventLog> log_;
  std::string logBytes_;
  std::string logError_;
  std::string dump_, error_;
  WebCanvas canvas_;
  bool over_ = false;
};

}  // namespace virmal
