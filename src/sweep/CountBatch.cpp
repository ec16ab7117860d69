// The columns of a sweep's row from the log's records.
#include <array>

#include "sweep/LogCounts.h"

namespace virmal::sweep {

// Adds field by field, so a column added to LogCounts must be added here too, or it is lost when
// CountingOutput sums its ticks.
LogCounts& LogCounts::operator+=(const LogCounts& more) {
  occupations += more.occupations;
  sieges += more.sieges;
  fieldBattles += more.fieldBattles;
  victories += more.victories;
  siegesHeld += more.siegesHeld;
  battlesLost += more.battlesLost;
  falls += more.falls;
  revolts += more.revolts;
  leaderChanges += more.leaderChanges;
  lines += more.lines;
  bytes += more.bytes;
  return *this;
}

// Goes by the kind alone. Text, name and number records are pieces of a line and count 0, so that
// line is counted once, at its kEndLine; kinds past kEndLine count 0.
uint64_t RecordLines(const LogRecord& r) {
  switch (r.kind) {
    case LogRecord::kSiegeBegins:
    case LogRecord::kFieldBattleBegins:
      return 3;
    case LogRecord::kKills:
      return 2;
    case LogRecord::kText:
    case LogRecord::kName:
    case LogRecord::kNumber:
      return 0;
    default:
      return r.kind <= LogRecord::kEndLine ? 1 : 0;
  }
}

void CountBatch(const LogBatch& batch, LogCounts& counts) {
  // Per kind first, then into the columns: one increment per record.
  std::array<uint64_t, kLogRecordKinds> perKind{};
  uint64_t bytes = 0;
  for (std::size_t k = 0; k < batch.count; ++k) {
    const LogRecord& r = batch.records[k];
    // The check keeps a kind out of range from indexing past the array; such a record still adds
    // its bytes.
    if (r.kind < kLogRecordKinds) ++perKind[r.kind];
    bytes += FormattedSize(r);
  }
  counts.occupations += perKind[LogRecord::kOccupiedCapital] + perKind[LogRecord::kOccupiedCity];
  counts.sieges += perKind[LogRecord::kSiegeBegins];
  counts.fieldBattles += perKind[LogRecord::kFieldBattleBegins];
  counts.victories += perKind[LogRecord::kTookCapital] + perKind[LogRecord::kTookCity];
  counts.siegesHeld += perKind[LogRecord::kSiegeFailed];
  counts.battlesLost += perKind[LogRecord::kBattleLost];
  counts.falls += perKind[LogRecord::kFellCapital] + perKind[LogRecord::kFellCity];
  counts.revolts += perKind[LogRecord::kRevolt];
  counts.leaderChanges += perKind[LogRecord::kNewLeader];
  uint64_t lines = 0;
  // A probe with only its kind set is enough, as RecordLines reads nothing else. One siege opening
  // and four kills records give 1 * 3 + 4 * 2 = 11 lines.
  for (uint8_t kind = 0; kind <= LogRecord::kEndLine; ++kind) {
    LogRecord probe{};
    probe.kind = kind;
    lines += perKind[kind] * RecordLines(probe);
  }
  counts.lines += lines;
  counts.bytes += bytes;
}

}  // namespace virmal::sweep
