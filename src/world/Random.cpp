#include "world/Random.h"

#include <ctime>

namespace virmal {

uint32_t ClockSeed() {
  // The low 32 bits of a high-resolution counter, like a performance counter.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
  return static_cast<uint32_t>(ns);
}

}  // namespace virmal
