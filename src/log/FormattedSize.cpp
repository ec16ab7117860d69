// How many bytes FormatBatch makes of a record, worked out without making
// them: what a count of the log needs. Each kind adds up the pieces its text
// is made of in FormatBatch.cpp; a test holds the two together.
#include "log/LogRecord.h"
#include "log/LogTexts.h"

namespace virmal {
namespace {

using namespace texts;

std::size_t Digits(uint64_t magnitude) {
  // Nearly every number in the log is below 1000: three compares, no
  // dependent divisions (callgrind on a one-job sweep counts the difference).
  if (magnitude < 10) return 1;
  if (magnitude < 100) return 2;
  if (magnitude < 1000) return 3;
  std::size_t n = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++n;
  }
  return n;
}

std::size_t NumberSize(int64_t value) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return Digits(magnitude) + (value < 0 ? 1 : 0);
}

std::size_t NumberSize(int32_t value) { return NumberSize(static_cast<int64_t>(value)); }

constexpr std::size_t kEndOfLine = 2;

// "r c", the coordinates of a city.
std::size_t CellSize(const LogRecord& r) { return NumberSize(r.x) + 1 + NumberSize(r.y); }

// The two sides' warriors, a line each.
std::size_t StrengthsSize(const LogRecord& r) {
  return 2 * (kStrengthOf.size + kDash.size + kEndOfLine) + r.a.size + r.b.size + NumberSize(r.x) + NumberSize(r.y);
}

}  // namespace

std::size_t FormattedSize(const LogRecord& r) {
  const std::size_t a = r.a.size, b = r.b.size;
  switch (r.kind) {
    case LogRecord::kOccupiedCapital:
      return kOccupyOpen.size + a + kOccupyCapital.size + b + 1 + CellSize(r) + kOccupyCapitalTail.size + kEndOfLine;
    case LogRecord::kOccupiedCity:
      return kOccupyOpen.size + a + kOccupyCity.size + b + kOccupyCityTook.size + CellSize(r) +
             kOccupyCityTail.size + kEndOfLine;
    case LogRecord::kSiegeBegins:
      return kBattleOpen.size + a + kAttacked.size + b + kSiegeHolds.size + kEndOfLine + StrengthsSize(r);
    case LogRecord::kFieldBattleBegins:
      return kBattleOpen.size + a + kAttacked.size + b + kFieldBut.size + b + kFieldSent.size + kEndOfLine +
             StrengthsSize(r);
    case LogRecord::kFortressLevel:
      return kFortressLevel.size + NumberSize(r.x) + kEndOfLine;
    case LogRecord::kKills:
      return 2 * (kKillsOpen.size + kKilled.size + kKilledTail.size + kEndOfLine) + a + b + NumberSize(r.x) +
             NumberSize(r.y);
    case LogRecord::kSiegeFailed:
      return kOutcomeOpen.size + a + kSiegeFailed.size + b + kOutcomeTail.size + kEndOfLine;
    case LogRecord::kTookCapital:
      return kOutcomeOpen.size + a + kTookCapital.size + b + 1 + CellSize(r) + kOutcomeTail.size + kEndOfLine;
    case LogRecord::kTookCity:
      return kOutcomeOpen.size + a + kTook.size + CellSize(r) + kOutcomeTail.size + kEndOfLine;
    case LogRecord::kBattleLost:
      return kOutcomeOpen.size + a + kBattleLost.size + b + kOutcomeTail.size + kEndOfLine;
    case LogRecord::kFellCapital:
      return kFallOpen.size + a + kTookCapital.size + b + 1 + CellSize(r) + kFallTail.size + kEndOfLine;
    case LogRecord::kFellCity:
      return kFallOpen.size + a + kTook.size + CellSize(r) + kFallTail.size + kEndOfLine;
    case LogRecord::kRevolt:
      return kRevoltOpen.size + a + kRevoltFounded.size + b + kRevoltCapitalAt.size + CellSize(r) +
             kRevoltTail.size + kEndOfLine;
    case LogRecord::kNewLeader:
      return kLeaderOpen.size + a + kLeaderBecomes.size + b + kLeaderTail.size + kEndOfLine;
    case LogRecord::kText:
      return static_cast<std::size_t>(r.y);
    case LogRecord::kName:
      return a;
    case LogRecord::kNumber:
      return NumberSize(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(r.y)) << 32 |
                                             static_cast<uint32_t>(r.x)));
    case LogRecord::kEndLine:
      return kEndOfLine;
    default:
      return 0;
  }
}

}  // namespace virmal
