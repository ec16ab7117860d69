#pragma once
// A whole run from generation, ticked through RunTick with the invariants
// checked after every tick, and what the run went through on the way.
#include <cstdint>
#include <string>

namespace virmal::testing {

struct RunPlan {
  int32_t n = 1;
  int32_t m = 1;
  uint32_t seed = 0;
  uint64_t tickLimit = 1;
};

struct RunReport {
  uint64_t ticks = 0;
  bool over = false;
  // The first violated invariant, with the tick it was found after.
  std::string failure;
  // Sieges whose first round drew from a strike range W * (F + 1) above 2^31 - 1.
  uint64_t wideSieges = 0;
  int64_t widestStrike = 0;
  // A Gold or Food field that went from beyond +2^30 to beyond -2^30 (or back) in one tick.
  uint64_t goldWraps = 0;
  uint64_t foodWraps = 0;
  int32_t topFortress = 0;
  int32_t topWarriors = 0;
  uint64_t revolts = 0;
  uint64_t sameNameRevolts = 0;  // against itself, or joined by its former capital
  uint64_t ghosts = 0;  // ticks after which some capital is named GHOST
};

RunReport RunChecked(const RunPlan& plan);

}  // namespace virmal::testing
