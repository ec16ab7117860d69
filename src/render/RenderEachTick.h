#pragma once
// A run hook that renders each tick's picture before the next tick draws: a
// picture drawn by threads keeps a tick's drawing until it is rendered, so a
// run that shows or compares every tick, or replays ticks, renders them all.
#include "driver/RunLoop.h"
#include "render/PictureCanvas.h"

namespace virmal {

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

}  // namespace virmal
