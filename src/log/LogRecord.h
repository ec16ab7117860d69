#pragma once
// What the passes record, and the formatter that makes it into bytes.
//
// A busy 200 x 200 tick logs tens of thousands of lines, and making their
// text was most of the combat pass (BM_FormatBatch, BM_WorstTick). So a pass
// records each line as one small
// fixed-size record (its kind, names and numbers), and the text is made
// later, by whoever writes the log (LogOutput.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "world/StateName.h"

namespace virmal {

// One line, or one piece of a free-text line, as recorded.
struct LogRecord {
  // Record kinds.
  enum Kind : uint8_t {
    kOccupiedCapital, kOccupiedCity, kSiegeBegins, kFieldBattleBegins, kFortressLevel, kKills,
    kSiegeFailed, kTookCapital, kTookCity, kBattleLost, kFellCapital, kFellCity, kRevolt, kNewLeader,
    kText, kName, kNumber, kEndLine,
  };
  uint8_t kind;
  StateName a;
  StateName b;
  int32_t x;
  int32_t y;
};
static_assert(sizeof(LogRecord) == 24, "three stores per line");
// How many kinds there are, for tables indexed by kind.
inline constexpr std::size_t kLogRecordKinds = LogRecord::kEndLine + 1;

// Records and the free text they point into (a kText record's x is the
// offset of its bytes in `text`, y their count).
struct LogBatch {
  std::unique_ptr<LogRecord[]> records;
  std::size_t count = 0;
  std::size_t capacity = 0;
  std::string text;  // the bytes of free-text pieces

  LogRecord& Add(uint8_t kind) {
    if (count == capacity) Grow();
    LogRecord& r = records[count++];
    r.kind = kind;
    return r;
  }
  // Doubles the room, to at least a busy 200 x 200 tick.
  void Grow();
  // Room for `n` records in all.
  void Reserve(std::size_t n);
  // Empties it, keeping its room.
  void Clear() {
    count = 0;
    text.clear();
  }
};

// Growable bytes with a cheap append.
struct ByteBuffer {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  // Room for `n` more bytes at the end.
  char* Reserve(std::size_t n) {
    if (capacity - size < n) Grow(n);
    return data.get() + size;
  }
  // Leaves the bytes as they were when it throws.
  void Grow(std::size_t n);
  void Append(const ByteBuffer& more) {
    if (more.size == 0) return;
    std::memcpy(Reserve(more.size), more.data.get(), more.size);
    size += more.size;
  }
  // Drops the first `n` bytes.
  void Consume(std::size_t n);
};

// Appends the designed text of every record of `batch` to `out`: CP1251, the
// literal pieces of LogTexts.h, names as their bytes, numbers in decimal,
// CR LF at the end of every line. Throws only std::bad_alloc, when `out`
// cannot grow; `out.size` may then count part of the batch's text.
void FormatBatch(const LogBatch& batch, ByteBuffer& out);

// How many of those bytes a record makes, without making them.
std::size_t FormattedSize(const LogRecord& record);

}  // namespace virmal
