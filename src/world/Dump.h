#pragma once
// The text form of a world between ticks: a header line, a column line and one
// line per city in row-major order. Loading a dump and writing it again gives
// the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/World.h"

namespace virmal {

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
