/*
 * Repeats RunTick on the caller's parts and reports the first reason to stop.
 */
#include "driver/RunLoop.h"

namespace virmal {

LoopResult RunTicks(const RunParts& run, const RunLimits& limits, RunHook* hook) {
  LoopResult result;
  // A limit of 0 gives kCap even with the stop flag set.
  while (!limits.ticks || result.ticks < *limits.ticks) {
    if (limits.stop && limits.stop->load(std::memory_order_relaxed)) {
      result.end = LoopEnd::kStop;
      return result;
    }
    TickTeam* team = hook ? hook->TeamForTick(run.team) : run.team;
    result.last = RunTick(run.world, run.rng, run.log, run.canvas, team);
    // Counted before the exits, so a tick whose log write failed is included.
    ++result.ticks;
    if (!result.last.LogWritten) {
      result.end = LoopEnd::kLogFailed;
      return result;
    }
    if (hook && !hook->AfterTick(run.world, result.last)) {
      result.end = LoopEnd::kHook;
      return result;
    }
    // Tested before the limit: a game ending on the last allowed tick gives kOver.
    if (result.last.GameOver) {
      result.end = LoopEnd::kOver;
      return result;
    }
  }
  result.end = LoopEnd::kCap;
  return result;
}

}  // namespace virmal
