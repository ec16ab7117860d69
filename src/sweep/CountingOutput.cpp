/*
 * Sums batches into the tick under way and moves them to the ended sum only when the tick ends, so
 * TakeTicks returns whole ticks.
 */
#include "sweep/CountingOutput.h"

namespace virmal::sweep {

bool CountingOutput::Take(LogBatch& batch, bool endsTick) {
  CountBatch(batch, tick_);
  const bool ok = next_ ? next_->Take(batch, endsTick) : true;
  batch.Clear();
  if (endsTick) {
    ended_ += tick_;
    tick_ = {};
  }
  return ok;
}

bool CountingOutput::Close() { return next_ ? next_->Close() : true; }

LogCounts CountingOutput::TakeTicks() {
  const LogCounts ended = ended_;
  ended_ = {};
  return ended;
}

}  // namespace virmal::sweep
