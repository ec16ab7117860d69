#pragma once
// Counts the lines of a CP1251 CR LF event log by kind from their text, read
// as a person would read it: decoded to UTF-8 and told apart by their words.
// The sweep's counts, made without the text, are checked against it.
#include <cstdint>
#include <string>
#include <string_view>

namespace virmal::sweep::testing {

struct LineCounts {
  uint64_t occupations = 0, sieges = 0, fieldBattles = 0, victories = 0, siegesHeld = 0, battlesLost = 0,
           falls = 0, revolts = 0, leaderChanges = 0, lines = 0, bytes = 0;
  friend bool operator==(const LineCounts&, const LineCounts&) = default;
};

LineCounts CountLogLines(std::string_view cp1251);

}  // namespace virmal::sweep::testing
