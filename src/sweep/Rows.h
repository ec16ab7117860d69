#pragma once
// The rows of runs.csv and series.csv: one per run, one per run and tick.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sweep/LogCounts.h"
#include "sweep/Plan.h"
#include "world/StateName.h"

namespace virmal::sweep {

struct RunRow {
  PlannedRun planned;
  uint64_t ticks = 0;
  bool over = false;     // one state owns the map
  int64_t states = 0;    // cities with a size, as the summary line counts them
  int32_t leaderSize = 0;
  StateName leader;      // as the leader pass picks it
  LogCounts counts;
};

struct TickRow {
  uint64_t tick = 0;
  int64_t states = 0;
  int32_t leaderSize = 0;
  StateName leader;
  LogCounts counts;  // of this tick's lines
};

// The header lines, '\n' included.
extern const std::string_view kRunsHeader;
extern const std::string_view kSeriesHeader;

// Appends the row's line, '\n' included.
void AppendRunRow(const RunRow& row, std::string& out);
void AppendTickRow(uint64_t runId, const TickRow& row, std::string& out);

// The fields of one CSV line (without its '\n'), quotes undone. False when
// a quote is left open or stray.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields);

// The fields of a runs.csv line (without its '\n') that place it in the plan,
// and its ticks; false when they are not there or not numbers.
struct RowHead {
  PlannedRun planned;
  uint64_t ticks = 0;
};
bool ParseRowHead(std::string_view line, RowHead& head);
// The line is a row of the plan's run `planned`, '\n' included.
bool RowFitsRun(std::string_view row, const PlannedRun& planned);

// The lowercase hex of a name's bytes, as dumps write it.
std::string NameHex(const StateName& name);

}  // namespace virmal::sweep
