/*
 * Finds a run's map and seed from its number alone, and writes a plan's lists back in the form the
 * parsers take.
 */
#include "sweep/Plan.h"

namespace virmal::sweep {

uint64_t Plan::SeedCount() const {
  uint64_t count = 0;
  for (const SeedRange& range : seeds) count += range.Count();
  return count;
}

PlannedRun RunAt(const Plan& plan, uint64_t id) {
  const uint64_t perMap = plan.SeedCount();
  // The id must be below RunCount(), which also rules out dividing by zero seeds. With two maps
  // and seeds 1-3,10, perMap is 4, so id 6 is the second map with k = 2, seed 3.
  const MapSize& map = plan.maps[id / perMap];
  uint64_t k = id % perMap;
  PlannedRun planned;
  planned.id = id;
  planned.rows = map.rows;
  planned.cols = map.cols;
  planned.tickCap = plan.tickCap;
  for (const SeedRange& range : plan.seeds) {
    if (k < range.Count()) {
      planned.seed = static_cast<uint32_t>(range.first + k);
      break;
    }
    k -= range.Count();
  }
  return planned;
}

std::string MapsText(const Plan& plan) {
  std::string text;
  for (const MapSize& map : plan.maps) {
    if (!text.empty()) text += ',';
    text += std::to_string(map.rows) + "x" + std::to_string(map.cols);
  }
  return text;
}

std::string SeedsText(const Plan& plan) {
  std::string text;
  for (const SeedRange& range : plan.seeds) {
    if (!text.empty()) text += ',';
    text += std::to_string(range.first);
    if (range.last != range.first) text += "-" + std::to_string(range.last);
  }
  return text;
}

}  // namespace virmal::sweep
