#pragma once
// What a run's log holds, counted by kind of line, with its lines and the
// bytes of its CP1251 CR LF file, worked out from the recorded lines without
// making their text.
#include <cstdint>

#include "log/LogRecord.h"

namespace virmal::sweep {

struct LogCounts {
  uint64_t occupations = 0;    // "!!!Войска "
  uint64_t sieges = 0;         // a siege's "-----------Войска ", after a won field battle too
  uint64_t fieldBattles = 0;   // a field battle's "-----------Войска "
  uint64_t victories = 0;      // "+++++++++++Войска ... победили и взяли ..."
  uint64_t siegesHeld = 0;     // "... не смогли сломить сопротивление города ..."
  uint64_t battlesLost = 0;    // "... проиграли сражение с ..."
  uint64_t falls = 0;          // "___________Войска "
  uint64_t revolts = 0;        // "*********** Недовольные жители "
  uint64_t leaderChanges = 0;  // "=========== "
  uint64_t lines = 0;
  uint64_t bytes = 0;

  LogCounts& operator+=(const LogCounts& more);
  friend bool operator==(const LogCounts&, const LogCounts&) = default;
};

// The lines one record stands for: a siege's opening is three lines, a
// round's kills two.
uint64_t RecordLines(const LogRecord& record);
// Adds every record of `batch` to `counts`; the bytes are FormattedSize's.
void CountBatch(const LogBatch& batch, LogCounts& counts);

}  // namespace virmal::sweep
