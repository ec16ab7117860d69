// The lengths of log lines from their records: the literal pieces' sizes,
// the names' sizes and the numbers' digits, as FormatBatch would write them.
#include <array>

#include "log/LogTexts.h"
#include "sweep/LogCounts.h"

namespace virmal::sweep {
namespace {

using namespace texts;

constexpr std::array<uint32_t, 10> kPowersOfTen = {1,      10,      100,      1000,      10000,
                                                   100000, 1000000, 10000000, 100000000, 1000000000};

// Digits of a 32-bit number, with its sign: the bit length times log10(2),
// as the formatter finds it.
uint64_t Digits(int32_t value) {
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  const uint32_t atLeastOne = magnitude | 1;
  const auto guess = static_cast<std::size_t>(((32 - __builtin_clz(atLeastOne)) * 1233) >> 12);
  return (value < 0) + guess + (atLeastOne >= kPowersOfTen[guess]);
}

uint64_t Digits(int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  uint64_t n = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++n;
  }
  return n + (value < 0);
}

constexpr uint64_t kEol = 2;

// "r c"
uint64_t Cell(const LogRecord& r) { return Digits(r.x) + 1 + Digits(r.y); }

uint64_t Strengths(const LogRecord& r) {
  return 2 * (kStrengthOf.size + kDash.size + kEol) + r.a.size + r.b.size + Digits(r.x) + Digits(r.y);
}

}  // namespace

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

uint64_t RecordBytes(const LogRecord& r) {
  const uint64_t a = r.a.size;
  const uint64_t b = r.b.size;
  switch (r.kind) {
    case EventLog::kOccupiedCapital:
      return kOccupyOpen.size + a + kOccupyCapital.size + b + 1 + Cell(r) + kOccupyCapitalTail.size + kEol;
    case EventLog::kOccupiedCity:
      return kOccupyOpen.size + a + kOccupyCity.size + b + kOccupyCityTook.size + Cell(r) + kOccupyCityTail.size +
             kEol;
    case EventLog::kSiegeBegins:
      return kBattleOpen.size + a + kAttacked.size + b + kSiegeHolds.size + kEol + Strengths(r);
    case EventLog::kFieldBattleBegins:
      return kBattleOpen.size + a + kAttacked.size + b + kFieldBut.size + b + kFieldSent.size + kEol + Strengths(r);
    case EventLog::kFortressLevel:
      return kFortressLevel.size + Digits(r.x) + kEol;
    case EventLog::kKills:
      return 2 * (kKillsOpen.size + kKilled.size + kKilledTail.size + kEol) + a + b + Digits(r.x) + Digits(r.y);
    case EventLog::kSiegeFailed:
      return kOutcomeOpen.size + a + kSiegeFailed.size + b + kOutcomeTail.size + kEol;
    case EventLog::kTookCapital:
      return kOutcomeOpen.size + a + kTookCapital.size + b + 1 + Cell(r) + kOutcomeTail.size + kEol;
    case EventLog::kTookCity:
      return kOutcomeOpen.size + a + kTook.size + Cell(r) + kOutcomeTail.size + kEol;
    case EventLog::kBattleLost:
      return kOutcomeOpen.size + a + kBattleLost.size + b + kOutcomeTail.size + kEol;
    case EventLog::kFellCapital:
      return kFallOpen.size + a + kTookCapital.size + b + 1 + Cell(r) + kFallTail.size + kEol;
    case EventLog::kFellCity:
      return kFallOpen.size + a + kTook.size + Cell(r) + kFallTail.size + kEol;
    case EventLog::kRevolt:
      return kRevoltOpen.size + a + kRevoltFounded.size + b + kRevoltCapitalAt.size + Cell(r) + kRevoltTail.size +
             kEol;
    case EventLog::kNewLeader:
      return kLeaderOpen.size + a + kLeaderBecomes.size + b + kLeaderTail.size + kEol;
    case EventLog::kText:
      return static_cast<uint64_t>(static_cast<uint32_t>(r.y));
    case EventLog::kName:
      return a;
    case EventLog::kNumber:
      return Digits(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(r.y)) << 32 |
                                         static_cast<uint32_t>(r.x)));
    case EventLog::kEndLine:
      return kEol;
    default:
      return 0;
  }
}

uint64_t RecordLines(const LogRecord& r) {
  switch (r.kind) {
    case EventLog::kSiegeBegins:
    case EventLog::kFieldBattleBegins:
      return 3;
    case EventLog::kKills:
      return 2;
    case EventLog::kText:
    case EventLog::kName:
    case EventLog::kNumber:
      return 0;
    default:
      return r.kind <= EventLog::kEndLine ? 1 : 0;
  }
}

void CountBatch(const LogBatch& batch, LogCounts& counts) {
  // Per kind first, then into the columns: one increment per record.
  std::array<uint64_t, EventLog::kEndLine + 1> perKind{};
  uint64_t bytes = 0;
  for (std::size_t k = 0; k < batch.count; ++k) {
    const LogRecord& r = batch.records[k];
    if (r.kind <= EventLog::kEndLine) ++perKind[r.kind];
    bytes += RecordBytes(r);
  }
  counts.occupations += perKind[EventLog::kOccupiedCapital] + perKind[EventLog::kOccupiedCity];
  counts.sieges += perKind[EventLog::kSiegeBegins];
  counts.fieldBattles += perKind[EventLog::kFieldBattleBegins];
  counts.victories += perKind[EventLog::kTookCapital] + perKind[EventLog::kTookCity];
  counts.siegesHeld += perKind[EventLog::kSiegeFailed];
  counts.battlesLost += perKind[EventLog::kBattleLost];
  counts.falls += perKind[EventLog::kFellCapital] + perKind[EventLog::kFellCity];
  counts.revolts += perKind[EventLog::kRevolt];
  counts.leaderChanges += perKind[EventLog::kNewLeader];
  uint64_t lines = 0;
  for (uint8_t kind = 0; kind <= EventLog::kEndLine; ++kind) {
    LogRecord probe{};
    probe.kind = kind;
    lines += perKind[kind] * RecordLines(probe);
  }
  counts.lines += lines;
  counts.bytes += bytes;
}

}  // namespace virmal::sweep
