#pragma once
// Checkpoints of a run: copies of everything a tick reads (the world, the
// generator's state and the picture's memory), kept as the run goes, so that
// any tick reached is rebuilt exactly by running at most Spacing() - 1 ticks
// from the nearest one before it. A run is deterministic: the rebuilt tick's
// world, log lines and picture are those of the tick reached straight.
//
// What a tick reads beyond these: the team's scratch, which every shared pass
// leaves cleared (EconomyScratch::settled), and the picture's own record of
// the frame before, which only spares redrawing a cell already drawn; neither
// changes a byte.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "driver/RunTick.h"
#include "view/MapCanvas.h"
#include "world/World.h"

namespace virmal {

class Checkpoints {
 public:
  // A rebuild never runs more ticks than this for the cost alone.
  static constexpr uint64_t kMostSpacing = 256;
  // A quarter of a gigabyte: a whole 200 x 200 run with its window's picture
  // stays within reach of a short rebuild (bench/rewind measures it).
  static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;

  // Holds at most `budget` bytes. `spacing`: the ticks between moments to
  // begin with; 0 picks it from the map's size on the first Offer, so that
  // keeping a moment costs a few per cent of the ticks it spans.
  explicit Checkpoints(std::size_t budget = kDefaultBudget, uint64_t spacing = 0);
  ~Checkpoints();
  Checkpoints(const Checkpoints&) = delete;
  Checkpoints& operator=(const Checkpoints&) = delete;

  // Whether Offer would keep a moment at `tick`: a cheap test, for a caller
  // that must finish drawing its picture before one is taken.
  bool Due(uint64_t tick) const;
  // Keeps the world as it stands (tick world.TicksDone) when due: the first
  // moment offered always, later ones at the first's tick plus a multiple of
  // Spacing(). When the budget would be passed, every other moment goes and
  // the spacing doubles, as often as needed: old and new alike stay at most
  // Spacing() - 1 ticks from a moment. True when kept.
  bool Offer(const World& world, uint32_t rngState, MapCanvas* canvas);

  // The latest moment at or before `tick` into world, rngState and the
  // canvas's memory (when given); its tick, or none before the first.
  std::optional<uint64_t> Restore(uint64_t tick, World& world, uint32_t& rngState, MapCanvas* canvas) const;

  // The tick of the latest moment at or before `tick`, or none.
  std::optional<uint64_t> Nearest(uint64_t tick) const;

  bool Empty() const { return moments_.empty(); }
  uint64_t First() const { return moments_.empty() ? 0 : moments_.begin()->first; }
  // The latest tick kept.
  uint64_t Last() const { return moments_.empty() ? 0 : moments_.rbegin()->first; }
  uint64_t Spacing() const { return spacing_; }
  std::size_t Count() const { return moments_.size(); }
  // Bytes held now and at most so far, within Budget() at every moment.
  std::size_t Bytes() const { return bytes_; }
  std::size_t PeakBytes() const { return peak_; }
  std::size_t Budget() const { return budget_; }
  // Forgets every moment; the spacing starts afresh.
  void Clear();
  // From now on the spacing also follows the clock: as wide (a power of two,
  // at most kMostSpacing, never below what the budget needs) as makes keeping
  // a moment take at most `share` of the ticks' time between two: a small
  // map's tick is short beside a large picture's moment, and a run at full
  // pace must keep its pace. A tick is then at most the widest spacing used
  // from a moment. Which ticks are kept depends on the clock; what a rebuilt
  // tick holds never does. 0: off, as made.
  void LimitCost(double share) { costShare_ = share; }

 private:
  struct Codec;
  void Thin();
  void LimitCostAfter(std::chrono::steady_clock::time_point start, uint64_t tick);

  std::size_t budget_;
  uint64_t firstSpacing_;
  uint64_t spacing_;
  uint64_t budgetSpacing_;  // the least spacing the budget allows
  std::map<uint64_t, std::string> moments_;  // tick -> packed, compressed moment
  std::size_t bytes_ = 0;
  std::size_t peak_ = 0;
  std::unique_ptr<Codec> codec_;
  double costShare_ = 0;
  double keepSeconds_ = 0;  // a moment's cost, averaged over the last few
  std::chrono::steady_clock::time_point lastKept_{};
  uint64_t lastKeptTick_ = 0;
};

// The spacing Checkpoints picks for a map of `cities`: one moment per tick on
// small maps, up to one per 32 ticks on the largest.
uint64_t CheckpointSpacingFor(int64_t cities);

// Rebuilds tick `tick` from the latest moment at or before it: restores it and
// runs the ticks between with `log`'s lines written or dropped as the caller
// chose (a log without an output drops them), drawing on `canvas`, and
// `hook` after each as the run loop does (a picture that keeps a tick's
// drawing to render it later renders it there). False, with nothing changed,
// when `tick` is before the first moment; a tick past the run's end stops
// there (world.TicksDone says where).
class RunHook;
bool RebuildTick(const Checkpoints& checkpoints, uint64_t tick, World& world, Rng& rng, EventLog& log,
                 MapCanvas* canvas, TickTeam* team, RunHook* hook = nullptr);

}  // namespace virmal
