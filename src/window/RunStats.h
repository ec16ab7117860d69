#pragma once
// What the window tells about a run besides the designed picture: the states,
// the leader, the history of both for the chart, the ticks a second.
#include <cstdint>
#include <vector>

#include <QElapsedTimer>

#include "driver/RunTick.h"
#include "world/World.h"

namespace virmal {

struct TickPoint {
  uint64_t tick = 0;
  int32_t states = 0;
  int32_t leaderSize = 0;
};

// One point per tick run in the window.
class RunHistory {
 public:
  // The tick just run, as its result tallied it.
  void Add(const World& world, const TickResult& result);
  void Clear() { points_.clear(); }
  const std::vector<TickPoint>& Points() const { return points_; }
  int32_t Cities() const { return cities_; }

 private:
  std::vector<TickPoint> points_;
  int32_t cities_ = 0;
};

// Ticks a second over the last second or so.
class TickRate {
 public:
  void Count(uint64_t ticks = 1);
  // 0 until a first measure; after a pause the rate starts again.
  double PerSecond() const { return rate_; }
  void Restart();

 private:
  QElapsedTimer since_;
  uint64_t ticks_ = 0;
  double rate_ = 0;
};

}  // namespace virmal
