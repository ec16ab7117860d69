// The text of recorded log lines: the literal pieces of LogTexts.h, names as
// their bytes, numbers in decimal, CR LF at the end of every line.
#include <array>
#include <bit>
#include <cstring>

#include "log/LogRecord.h"
#include "log/LogTexts.h"

namespace virmal {
namespace {

using namespace texts;

// "00" to "99": the digits of a number go two at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int k = 0; k < 100; ++k) {
    pairs[2 * k] = static_cast<char>('0' + k / 10);
    pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

// The longest text of a record, at most three lines of a few names and numbers.
constexpr std::size_t kLineRoom = 512;

// Writers that return the end of what they wrote. Literals and names are
// copied with constant sizes, which the compiler turns into plain moves; only
// the bytes that belong to the text are kept.
template <std::size_t N>
char* Text(char* p, const Cp1251Text<N>& text) {
  std::memcpy(p, text.bytes.data(), text.size);
  return p + text.size;
}

char* Name(char* p, const StateName& name) {
  std::memcpy(p, name.bytes, StateName::kCapacity);
  return p + name.size;
}

char* Space(char* p) {
  *p = ' ';
  return p + 1;
}

char* Number(char* p, int64_t value) {
  // Work on the magnitude as unsigned so that the most negative value is safe.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The text ends at kEnd of a scratch array, last digits first; then a
  // fixed-size copy moves it, which is two vector moves instead of a call.
  constexpr std::size_t kMaxLength = 20;  // "-9223372036854775808"
  constexpr std::size_t kEnd = kMaxLength;
  char scratch[kEnd + kMaxLength] = {};
  char* const end = scratch + kEnd;
  char* q = end;
  while (magnitude >= 100) {
    q -= 2;
    std::memcpy(q, &kDigitPairs[2 * (magnitude % 100)], 2);
    magnitude /= 100;
  }
  if (magnitude >= 10) {
    q -= 2;
    std::memcpy(q, &kDigitPairs[2 * magnitude], 2);
  } else {
    *--q = static_cast<char>('0' + magnitude);
  }
  if (value < 0) *--q = '-';
  std::memcpy(p, q, kMaxLength);
  return p + (end - q);
}

// The same for the 32-bit numbers of the passes' lines, most of the log's
// numbers. Kills, strengths, levels and cells are nearly all below 1000:
// those come whole from a table, each as its digits from the lowest byte up
// and its length in the highest, one load and one store a number. Making
// their digits in a scratch array and loading them back at an offset that
// varies with the length missed the store forwarding on every number, and a
// loop cost a mispredicted exit (BM_FormatBatch). The table is 4 KB and
// stays in the cache.
constexpr auto kSmallNumbers = [] {
  std::array<uint32_t, 1000> numbers{};
  for (uint32_t k = 0; k < 1000; ++k) {
    const uint32_t length = k >= 100 ? 3 : k >= 10 ? 2 : 1;
    uint32_t digits = 0;
    for (uint32_t rest = k, at = length; at > 0; rest /= 10) digits |= ('0' + rest % 10) << (8 * --at);
    numbers[k] = digits | length << 24;
  }
  return numbers;
}();

constexpr std::array<uint32_t, 10> kPowersOfTen = {1,      10,      100,      1000,      10000,
                                                   100000, 1000000, 10000000, 100000000, 1000000000};

char* Number(char* p, int32_t value) {
  const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  *p = '-';
  p += value < 0;
  static_assert(std::endian::native == std::endian::little, "the first digit in the lowest byte");
  if (magnitude < kSmallNumbers.size()) {
    const uint32_t number = kSmallNumbers[magnitude];
    std::memcpy(p, &number, 4);  // the fourth byte is past the text, for what follows to overwrite
    return p + (number >> 24);
  }
  if (magnitude < 10000) {
    std::memcpy(p, &kDigitPairs[2 * (magnitude / 100)], 2);
    std::memcpy(p + 2, &kDigitPairs[2 * (magnitude % 100)], 2);
    return p + 4;
  }
  // The bit length times log10(2) gives the power of ten below the number or
  // the one above it.
  const auto guess = static_cast<std::size_t>(((32 - __builtin_clz(magnitude)) * 1233) >> 12);
  const std::size_t length = guess + (magnitude >= kPowersOfTen[guess]);
  char digits[20] = {};
  const uint32_t low = magnitude % 100000000;
  const uint32_t upper = low / 10000;
  const uint32_t lower = low % 10000;
  std::memcpy(digits, &kDigitPairs[2 * (magnitude / 100000000)], 2);
  std::memcpy(digits + 2, &kDigitPairs[2 * (upper / 100)], 2);
  std::memcpy(digits + 4, &kDigitPairs[2 * (upper % 100)], 2);
  std::memcpy(digits + 6, &kDigitPairs[2 * (lower / 100)], 2);
  std::memcpy(digits + 8, &kDigitPairs[2 * (lower % 100)], 2);
  std::memcpy(p, digits + 10 - length, 10);
  return p + length;
}

char* EndOfLine(char* p) {
  std::memcpy(p, "\r\n", 2);
  return p + 2;
}

// "r c", the coordinates of a city.
char* Cell(char* p, const LogRecord& r) { return Number(Space(Number(p, r.x)), r.y); }

// The two sides' warriors, "a" with x and "b" with y, a line each.
char* Strengths(char* p, const LogRecord& r) {
  p = EndOfLine(Number(Text(Name(Text(p, kStrengthOf), r.a), kDash), r.x));
  return EndOfLine(Number(Text(Name(Text(p, kStrengthOf), r.b), kDash), r.y));
}

char* Format(char* p, const LogRecord& r, const std::string& freeText) {
  switch (r.kind) {
    case LogRecord::kOccupiedCapital:
      p = Text(Name(Text(p, kOccupyOpen), r.a), kOccupyCapital);
      return EndOfLine(Text(Cell(Space(Name(p, r.b)), r), kOccupyCapitalTail));
    case LogRecord::kOccupiedCity:
      p = Text(Name(Text(Name(Text(p, kOccupyOpen), r.a), kOccupyCity), r.b), kOccupyCityTook);
      return EndOfLine(Text(Cell(p, r), kOccupyCityTail));
    case LogRecord::kSiegeBegins:
      p = EndOfLine(Text(Name(Text(Name(Text(p, kBattleOpen), r.a), kAttacked), r.b), kSiegeHolds));
      return Strengths(p, r);
    case LogRecord::kFieldBattleBegins:
      p = Text(Name(Text(Name(Text(p, kBattleOpen), r.a), kAttacked), r.b), kFieldBut);
      return Strengths(EndOfLine(Text(Name(p, r.b), kFieldSent)), r);
    case LogRecord::kFortressLevel:
      return EndOfLine(Number(Text(p, kFortressLevel), r.x));
    case LogRecord::kKills:
      p = EndOfLine(Text(Number(Text(Name(Text(p, kKillsOpen), r.a), kKilled), r.x), kKilledTail));
      return EndOfLine(Text(Number(Text(Name(Text(p, kKillsOpen), r.b), kKilled), r.y), kKilledTail));
    case LogRecord::kSiegeFailed:
      p = Text(Name(Text(Name(Text(p, kOutcomeOpen), r.a), kSiegeFailed), r.b), kOutcomeTail);
      return EndOfLine(p);
    case LogRecord::kTookCapital:
      p = Space(Name(Text(Name(Text(p, kOutcomeOpen), r.a), kTookCapital), r.b));
      return EndOfLine(Text(Cell(p, r), kOutcomeTail));
    case LogRecord::kTookCity:
      return EndOfLine(Text(Cell(Text(Name(Text(p, kOutcomeOpen), r.a), kTook), r), kOutcomeTail));
    case LogRecord::kBattleLost:
      p = Text(Name(Text(Name(Text(p, kOutcomeOpen), r.a), kBattleLost), r.b), kOutcomeTail);
      return EndOfLine(p);
    case LogRecord::kFellCapital:
      p = Space(Name(Text(Name(Text(p, kFallOpen), r.a), kTookCapital), r.b));
      return EndOfLine(Text(Cell(p, r), kFallTail));
    case LogRecord::kFellCity:
      return EndOfLine(Text(Cell(Text(Name(Text(p, kFallOpen), r.a), kTook), r), kFallTail));
    case LogRecord::kRevolt:
      p = Text(Name(Text(Name(Text(p, kRevoltOpen), r.a), kRevoltFounded), r.b), kRevoltCapitalAt);
      return EndOfLine(Text(Cell(p, r), kRevoltTail));
    case LogRecord::kNewLeader:
      p = Text(Name(Text(Name(Text(p, kLeaderOpen), r.a), kLeaderBecomes), r.b), kLeaderTail);
      return EndOfLine(p);
    case LogRecord::kText: {
      const auto size = static_cast<std::size_t>(r.y);
      std::memcpy(p, freeText.data() + r.x, size);
      return p + size;
    }
    case LogRecord::kName:
      return Name(p, r.a);
    case LogRecord::kNumber:
      return Number(p, static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(r.y)) << 32 |
                                            static_cast<uint32_t>(r.x)));
    case LogRecord::kEndLine:
      return EndOfLine(p);
    default:
      return p;
  }
}

}  // namespace

void FormatBatch(const LogBatch& batch, ByteBuffer& out) {
  char* p = out.Reserve(kLineRoom);
  char* end = out.data.get() + out.capacity;
  for (std::size_t k = 0; k < batch.count; ++k) {
    const LogRecord& r = batch.records[k];
    // A free-text piece may be longer than any line.
    const std::size_t need = kLineRoom + (r.kind == LogRecord::kText ? static_cast<std::size_t>(r.y) : 0);
    if (static_cast<std::size_t>(end - p) < need) {
      out.size = static_cast<std::size_t>(p - out.data.get());
      p = out.Reserve(need);
      end = out.data.get() + out.capacity;
    }
    p = Format(p, r, batch.text);
  }
  out.size = static_cast<std::size_t>(p - out.data.get());
}

}  // namespace virmal
