#include "window/Timeline.h"

#include "window/RunStats.h"

namespace virmal {

void Timeline::Start(const World& world, uint32_t rngState, MapCanvas* canvas) {
  Clear();
  started_ = true;
  first_ = furthest_ = world.TicksDone;
  firstStates_ = CountStates(world);
  checkpoints_.Offer(world, rngState, canvas);
}

void Timeline::Reached(const World& world, uint32_t rngState, MapCanvas* canvas, bool over) {
  if (!started_ || world.TicksDone <= furthest_) return;
  furthest_ = world.TicksDone;
  ended_ = over;
  // Only when one is due does the picture have to be whole.
  if (checkpoints_.Due(world.TicksDone)) checkpoints_.Offer(world, rngState, canvas);
}

void Timeline::Clear() {
  checkpoints_.Clear();
  started_ = ended_ = false;
  first_ = furthest_ = 0;
}

}  // namespace virmal
