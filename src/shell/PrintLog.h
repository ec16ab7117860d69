#pragma once
// `virmal log FILE`: a log as a terminal reads it. Plain or zstd-compressed,
// CP1251 with CR LF (as designed) or UTF-8, it comes out as UTF-8 lines
// ending in LF, optionally only those containing a text.
#include <iosfwd>
#include <optional>
#include <string>

namespace virmal {

// Exit status: 0 printed, 1 the output could not be written, 2 the file
// cannot be read or is damaged (what came before the damage is printed).
int PrintLog(const std::string& path, const std::optional<std::string>& grep, std::ostream& out, std::ostream& err);

}  // namespace virmal
