#pragma once
// The text form of a world between ticks: a header line, a column line and one
// line per city in row-major order. Loading a dump and writing it again gives
// the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/World.h"

namespace virmal {

// A city's fields in the order of the dump's column line.
inline constexpr int kDumpFieldCount = 17;
extern const char* const kDumpFieldNames[kDumpFieldCount];
// What the loader accepts for a numeric field (3, is_capital, to 16, size) of
// a city on a rows x cols map; whatever edits a world checks the same.
struct FieldRange {
  int64_t lo = 0;
  int64_t hi = 0;
};
FieldRange DumpFieldRange(int field, int32_t rows, int32_t cols);
// The loader's words for a capital that points elsewhere: a capital's
// cap_row and cap_col are its own.
extern const char* const kCapitalOwnCell;

std::string FormatDump(const World& world, uint32_t rngState);
// Parses into `world` and `rngState` only when the whole text is valid;
// otherwise `error` names the line and the field, or says where a file cut
// short ends ("ends after line L: holds C of at least N x M cities"), and
// nothing is changed.
bool ParseDump(std::string_view text, World& world, uint32_t& rngState, std::string& error);

// File forms of the two. SaveDump writes a new file beside the dump (beside
// the file a symlink points at) and renames it over the dump once whole, so a
// failed write never leaves half a dump behind, and never touches another file.
bool SaveDump(const std::string& path, const World& world, uint32_t rngState, std::string& error);
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

}  // namespace virmal
