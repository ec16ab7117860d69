/*
 * Records a run as it advances, with a line count per tick and checkpoints offered on the way;
 * Start must come before Reached has any effect.
 */
#include "window/Timeline.h"

#include "world/Tally.h"

namespace virmal {

void Timeline::Start(const World& world, uint32_t rngState, MapCanvas* canvas, uint64_t lines) {
  Clear();
  started_ = true;
  first_ = furthest_ = world.TicksDone;
  firstStates_ = TallyWorld(world).states;
  linesAt_.assign(1, lines);
  checkpoints_.Offer(world, rngState, canvas);
}

void Timeline::Reached(const World& world, uint32_t rngState, MapCanvas* canvas, bool over, uint64_t lines) {
  // Replayed ticks and jumps are dropped, which keeps linesAt_ gapless: with first_ 10, tick 12 is
  // entry 2.
  if (!started_ || world.TicksDone != furthest_ + 1) return;
  furthest_ = world.TicksDone;
  linesAt_.push_back(lines);
  ended_ = over;
  // Only when one is due does the picture have to be whole.
  if (checkpoints_.Due(world.TicksDone)) checkpoints_.Offer(world, rngState, canvas);
}

void Timeline::Clear() {
  checkpoints_.Clear();
  started_ = ended_ = false;
  first_ = furthest_ = 0;
  linesAt_.clear();
}

}  // namespace virmal
