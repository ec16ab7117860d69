#pragma once
// Which runs of the plan one process runs: those with run_id % count == index.
#include <cstdint>
#include <string>

#include "sweep/Plan.h"

namespace virmal::sweep {

struct Shard {
  uint64_t index = 0;
  uint64_t count = 1;
  bool whole = true;  // no --shard: the files are runs.csv, series.csv

  // The runs of this shard in the plan.
  uint64_t RunCount(const Plan& plan) const {
    const uint64_t total = plan.RunCount();
    return total / count + (index < total % count ? 1 : 0);
  }
  // "runs.csv" or "runs-K-of-N.csv", and so on.
  std::string FileName(const std::string& stem, const std::string& extension) const {
    if (whole) return stem + extension;
    return stem + "-" + std::to_string(index) + "-of-" + std::to_string(count) + extension;
  }
};

// "K/N" with K below N.
bool ParseShard(const std::string& text, Shard& shard, std::string& error);

}  // namespace virmal::sweep
