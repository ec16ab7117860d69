#pragma once
// A sweep's plan: map sizes, seeds and a tick cap, and the fixed enumeration
// of its runs, map by map and seed by seed. A run's id depends on the plan
// alone, never on how many jobs or shards ran it.
#include <cstdint>
#include <string>
#include <vector>

namespace virmal::sweep {

struct MapSize {
  int32_t rows = 0;
  int32_t cols = 0;
  friend bool operator==(const MapSize&, const MapSize&) = default;
};

// first..last, both included.
struct SeedRange {
  uint32_t first = 0;
  uint32_t last = 0;
  uint64_t Count() const { return uint64_t{last} - first + 1; }
  friend bool operator==(const SeedRange&, const SeedRange&) = default;
};

constexpr uint64_t kDefaultTickCap = 100000;

struct Plan {
  std::vector<MapSize> maps;
  std::vector<SeedRange> seeds;  // in the order given; never overlapping
  uint64_t tickCap = kDefaultTickCap;
  bool series = false;  // one row per run and tick as well

  uint64_t SeedCount() const;
  uint64_t RunCount() const { return maps.size() * SeedCount(); }
  friend bool operator==(const Plan&, const Plan&) = default;
};

// One run of the plan.
struct PlannedRun {
  uint64_t id = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  uint32_t seed = 0;
  uint64_t tickCap = 0;
  friend bool operator==(const PlannedRun&, const PlannedRun&) = default;
};

// The run numbered `id` (below RunCount()).
PlannedRun RunAt(const Plan& plan, uint64_t id);

// "20x30,50x50": every side 1 to 200, no size twice. False names the
// problem in `error`.
bool ParseMaps(const std::string& text, std::vector<MapSize>& maps, std::string& error);
// "1-1000,4711": ranges and single seeds, each from 0 to 4294967295, none
// empty, no seed twice. Adjoining pieces are joined, so that "1,2,3" and
// "1-3" are one plan.
bool ParseSeeds(const std::string& text, std::vector<SeedRange>& seeds, std::string& error);
// Checks what the parsers cannot see alone: at least one map and one seed, a
// cap of at least one tick.
bool CheckPlan(const Plan& plan, std::string& error);

// The plan's lists as the flags take them: "20x30,50x50" and "1-1000,4711".
std::string MapsText(const Plan& plan);
std::string SeedsText(const Plan& plan);

// The plan as a TOML file, always the same bytes for the same plan: what a
// sweep writes into its directory, and what --plan reads.
std::string PlanToml(const Plan& plan);
// Reads a plan from TOML text: `maps` and `seeds` as lists of strings (or
// one string in the flags' form; seeds may be integers), `ticks`, `series`.
// Unknown keys are refused, so that a misspelt one is never ignored.
bool ParsePlanToml(const std::string& text, const std::string& source, Plan& plan, std::string& error);

}  // namespace virmal::sweep
