#pragma once
// The progress line of a headless run on a terminal: one line on stderr,
// redrawn at most four times a second and taken off the screen at the end.
#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <optional>
#include <string>

namespace virmal {

// "tick 5034 of 5100 (34.0%), 412 ticks/s, 1 min 05 s left" when the run has a
// last tick, "tick 849, 412 ticks/s" when it has none. `firstTick` is the tick
// the run started after (the dump's, or 0); `total` the ticks it may run. The
// rate and the time left are left out while `ticksPerSecond` is 0.
std::string FormatProgress(uint64_t tick, uint64_t firstTick, std::optional<uint64_t> total, double ticksPerSecond);

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  ProgressLine(std::ostream& out, uint64_t firstTick, std::optional<uint64_t> total, Clock::time_point start);
  // After every tick; draws the line when the last one is old enough.
  void Update(uint64_t tick, Clock::time_point now);
  void Clear();

 private:
  struct Sample {
    Clock::time_point at;
    uint64_t tick;
  };
  std::ostream& out_;
  uint64_t firstTick_;
  std::optional<uint64_t> total_;
  // Draws of the last five seconds or so: the rate follows the run's pace,
  // which changes as states grow and fall.
  std::deque<Sample> samples_;
  std::optional<Clock::time_point> lastDraw_;
  std::size_t shown_ = 0;  // characters on the line now
};

}  // namespace virmal
