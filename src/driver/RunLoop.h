#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "driver/RunTick.h"

namespace virmal {

// What a front end does after each tick: draw, count, record, pace. The loop
// itself does none of it, so the window, the headless runner, the sweep and
// every other front end run the ticks the same way.
class RunHook {
 public:
  virtual ~RunHook() = default;
  // After every tick the loop ran, its log written or not; false ends the run
  // there, the hook keeping its own reason.
  virtual bool AfterTick(const World& world, const TickResult& result) = 0;
  // Before every tick: the team to run it with, `given` being the run's own
  // (RunParts::team). A front end whose free cores change during a run (a
  // sweep's last runs, as the others end) re-forms its team here, between
  // two ticks; every team gives the same bytes.
  virtual TickTeam* TeamForTick(TickTeam* given) { return given; }
};

// A hook made of one callable, bool(const World&, const TickResult&), for a
// front end whose work after a tick is a few lines.
template <typename F>
class CallHook final : public RunHook {
 public:
  explicit CallHook(F f) : f_(std::move(f)) {}
  bool AfterTick(const World& world, const TickResult& result) override { return f_(world, result); }

 private:
  F f_;
};

// Why RunTicks returned.
enum class LoopEnd {
  kCap,        // ran the ticks asked for
  kOver,       // one state owns the map
  kStop,       // the stop flag was set before a tick
  kLogFailed,  // a log write failed: the log's LastError says why
  kHook,       // the hook asked to stop
};

struct RunLimits {
  // Ticks this call may run; none: until the end.
  std::optional<uint64_t> ticks;
  // Read before every tick: a signal handler or another thread sets it.
  const std::atomic<bool>* stop = nullptr;
};

struct LoopResult {
  // Ticks this call ran.
  uint64_t ticks = 0;
  LoopEnd end = LoopEnd::kCap;
  // The last tick's result; the default when no tick ran.
  TickResult last;
};

// Everything a tick reads and writes, held by the front end.
struct RunParts {
  World& world;
  Rng& rng;
  EventLog& log;
  MapCanvas* canvas = nullptr;
  TickTeam* team = nullptr;
};

// The one run loop: ticks until the limit, the end, a stop request, a failed
// log write or the hook's word, whichever comes first. A failed log write is
// seen before the hook, so a front end never draws or counts past it; the end
// is seen after the hook, so the last tick is drawn and counted like the rest.
LoopResult RunTicks(const RunParts& run, const RunLimits& limits, RunHook* hook = nullptr);

}  // namespace virmal
