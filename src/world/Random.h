#pragma once
#include <cstdint>

namespace virmal {

// The one generator of a run: a 32-bit LCG whose draw is the high half of
// n times the new state. Every draw of every pass comes from one of these.
class Rng {
 public:
  explicit Rng(uint32_t seed = 0) : state_(seed) {}

  // 0..n-1; Random(0) is 0 and still advances the state.
  uint32_t Random(uint32_t n) {
    state_ = Next(state_);
    return Scale(state_, n);
  }

  // The two halves of a draw, for a pass that works out several possible
  // draws at once and keeps only those it makes.
  static constexpr uint32_t kMultiplier = 134775813u;
  static constexpr uint32_t Next(uint32_t state) { return state * kMultiplier + 1u; }
  static constexpr uint32_t Scale(uint32_t state, uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * state) >> 32);
  }

  uint32_t State() const { return state_; }
  void SetState(uint32_t s) { state_ = s; }

 private:
  uint32_t state_;
};

// Seed from the clock, as window creation does.
uint32_t ClockSeed();

}  // namespace virmal
