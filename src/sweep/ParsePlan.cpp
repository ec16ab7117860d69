/*
 * Turns the text of a map list and a seed list into typed values, and refuses a bad one with a
 * message. Both parsers cut the text at its commas, collect into a local list and move that to the
 * caller after the last piece has passed, so a refusal leaves the caller's list as it was.
 * CheckPlan then looks at a whole plan, where a list that was not given shows up as empty.
 */
#include <algorithm>

#include "base/ParseWhole.h"
#include "sweep/Plan.h"
#include "world/World.h"

namespace virmal::sweep {
namespace {

// The comma-separated pieces of a list; an empty piece is kept, to be refused.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // An empty text gives one empty piece, not an empty list, so a parser still gets something to
    // refuse.
    pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return pieces;
    start = comma + 1;
  }
}

}  // namespace

bool ParseMaps(const std::string& text, std::vector<MapSize>& maps, std::string& error) {
  std::vector<MapSize> parsed;
  for (const std::string& piece : Pieces(text)) {
    const std::size_t x = piece.find('x');
    MapSize map;
    if (x == std::string::npos || !base::ParseWhole(piece.substr(0, x), map.rows) ||
        !base::ParseWhole(piece.substr(x + 1), map.cols)) {
      error = "map '" + piece + "' is not ROWSxCOLS (for example 20x30)";
      return false;
    }
    if (map.rows < 1 || map.rows > kMaxMapSide || map.cols < 1 || map.cols > kMaxMapSide) {
      error = "map '" + piece + "' is outside 1x1 to 200x200";
      return false;
    }
    if (std::find(parsed.begin(), parsed.end(), map) != parsed.end()) {
      error = "map " + piece + " is given twice";
      return false;
    }
    parsed.push_back(map);
  }
  maps = std::move(parsed);
  return true;
}

bool ParseSeeds(const std::string& text, std::vector<SeedRange>& seeds, std::string& error) {
  std::vector<SeedRange> parsed;
  for (const std::string& piece : Pieces(text)) {
    const std::size_t dash = piece.find('-');
    SeedRange range;
    const bool ok = dash == std::string::npos
                        ? base::ParseWhole(piece, range.first)
                        : base::ParseWhole(piece.substr(0, dash), range.first) && base::ParseWhole(piece.substr(dash + 1), range.last);
    if (!ok) {
      error = "seed '" + piece + "' is not a seed from 0 to 4294967295 or a range FIRST-LAST of them";
      return false;
    }
    if (dash == std::string::npos) range.last = range.first;
    // Tested before the overlap check below, which holds only for ranges that run forwards.
    if (range.last < range.first) {
      error = "seed range " + piece + " is empty";
      return false;
    }
    // A run twice would be the same run twice.
    for (const SeedRange& other : parsed) {
      // Two closed ranges overlap exactly when each begins no later than the other ends. The
      // larger first is the lowest seed they share: 1-10 and 5-20 name seed 5.
      if (range.first <= other.last && other.first <= range.last) {
        error = "seed " + std::to_string(std::max(range.first, other.first)) + " is given twice";
        return false;
      }
    }
    // Joins only with the piece just before: "1-3,4-6" becomes 1-6, while "4-6,1-3" stays two
    // ranges, because the order given decides the run ids. The UINT32_MAX test keeps last + 1 from
    // wrapping to 0 and joining a range that begins at 0.
    if (!parsed.empty() && parsed.back().last != UINT32_MAX && parsed.back().last + 1 == range.first) {
      parsed.back().last = range.last;
    } else {
      parsed.push_back(range);
    }
  }
  seeds = std::move(parsed);
  return true;
}

bool CheckPlan(const Plan& plan, std::string& error) {
  if (plan.maps.empty()) {
    error = "the plan has no map (give --maps, for example --maps 20x30)";
    return false;
  }
  if (plan.seeds.empty()) {
    error = "the plan has no seed (give --seeds, for example --seeds 1-100)";
    return false;
  }
  if (plan.tickCap < 1) {
    error = "the tick cap must be at least 1";
    return false;
  }
  return true;
}

}  // namespace virmal::sweep
