#pragma once
// What the sweep's chart shows, worked out from the result files alone, in
// integers, so that the same files always give the same picture.
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/Plan.h"

namespace virmal::sweep {

// Five numbers of a distribution, nearest rank.
struct Spread {
  int64_t low = 0;  // 10th percentile
  int64_t q1 = 0;
  int64_t median = 0;
  int64_t q3 = 0;
  int64_t high = 0;  // 90th percentile
  int64_t min = 0;
  int64_t max = 0;
};
// Of sorted values; all 0 when there are none.
Spread SpreadOf(const std::vector<int64_t>& sorted);

struct MapOutcome {
  MapSize map;
  uint64_t runs = 0;
  uint64_t atCap = 0;           // runs that ended at the tick cap
  std::vector<int64_t> ticks;   // of every run, sorted
  Spread spread;
};

struct StatesPoint {
  uint64_t tick = 0;
  Spread states;  // across the map's runs; a run that ended counts as it ended
};

struct MapStates {
  MapSize map;
  std::vector<StatesPoint> points;
};

struct ChartData {
  uint64_t runs = 0;
  uint64_t tickCap = 0;
  std::vector<MapOutcome> outcomes;  // the maps in the order of the plan
  std::vector<MapStates> states;     // empty without a series
};

// From runs.csv and, when `seriesCsv` is not "", series.csv.
bool ReadChartData(const std::string& runsCsv, const std::string& seriesCsv, ChartData& data, std::string& error);

}  // namespace virmal::sweep
