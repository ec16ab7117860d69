/*
 * Tests a world between two ticks and describes the first broken rule as text. One pass over the
 * cities checks owners, colours and garrisons while counting how many cities point at each root; a
 * second pass compares those counts with the stored Sizes, and the last loops look for writes
 * outside the map. FindRevolt reads the tick's log for a revolt, and its result loosens the
 * ownership, colour and Size rules for the cities that revolt touched.
 */
#include "sim/Invariants.h"

#include <charconv>
#include <vector>

#include "log/LogTexts.h"
#include "support/Fixture.h"

namespace virmal::testing {
namespace {

bool OnMap(const World& world, int32_t r, int32_t c) { return r >= 1 && r <= world.N && c >= 1 && c <= world.M; }

std::string At(int32_t r, int32_t c) { return "(" + std::to_string(r) + ", " + std::to_string(c) + ")"; }

// Both grids are tested at the same position, the city record first, so a stray write is reported
// by its kind and place.
std::string CheckOutside(const World& world, int32_t r, int32_t c) {
  if (!IsBlank(world.Gos[r][c])) return "city record outside the map written at " + At(r, c);
  if (!IsBlank(world.Pohody[r][c])) return "campaign record outside the map written at " + At(r, c);
  return {};
}

}  // namespace

std::string CheckInvariants(const World& world, const InvariantOptions& options) {
  const int32_t n = world.N;
  const int32_t m = world.M;
  const bool revolted = options.revolt.has_value();
  const Cell rebel = revolted ? options.revolt->rebel : Cell{};
  const bool sameNames = revolted && options.revolt->sameNames;
  auto isRebel = [&](int32_t r, int32_t c) { return revolted && rebel.row == r && rebel.col == c; };
  auto isRoot = [&](int32_t r, int32_t c) { return world.Gos[r][c].CapRow == r && world.Gos[r][c].CapCol == c; };
  // Set once a tolerated leftover of a revolt is met; the sum of all Sizes is then no longer
  // required to match the map.
  bool relaxed = false;

  // Cities counted by the root they point at, indexed row * kGridSide + col.
  std::vector<int64_t> pointing(static_cast<std::size_t>(kGridSide * kGridSide), 0);
  int64_t sizeSum = 0;
  for (int32_t r = 1; r <= n; ++r) {
    for (int32_t c = 1; c <= m; ++c) {
      const Gostvo& g = world.Gos[r][c];
      // Has to precede the lookup of cap, which uses these two numbers as indexes.
      if (!OnMap(world, g.CapRow, g.CapCol))
        return "city " + At(r, c) + " points off the map at " + At(g.CapRow, g.CapCol);
      const Gostvo& cap = world.Gos[g.CapRow][g.CapCol];
      bool colourFree = false;
      // Example: (1, 3) points at (2, 3), which has just joined the rebel (2, 4). The chain is
      // accepted if (2, 4) points at itself, and the colour of (1, 3) is not compared.
      if (!isRoot(g.CapRow, g.CapCol)) {
        // Only a root that joined this tick's rebel may be left with cities.
        if (!(isRebel(cap.CapRow, cap.CapCol) && isRoot(cap.CapRow, cap.CapCol)))
          return "city " + At(r, c) + " points at " + At(g.CapRow, g.CapCol) + ", which is not a root";
        relaxed = colourFree = true;
      }
      if (sameNames && isRebel(g.CapRow, g.CapCol)) colourFree = true;
      // Holds one way only: a flagged capital must be a root, but a root without the flag passes.
      if (g.IsCapital && (g.CapRow != r || g.CapCol != c)) return "capital " + At(r, c) + " is not a root";
      if (!colourFree && (g.ColorR != cap.ColorR || g.ColorG != cap.ColorG || g.ColorB != cap.ColorB))
        return "city " + At(r, c) + " has a colour other than its root's " + At(g.CapRow, g.CapCol);
      // The range is tested even for cities excused from matching their root's colour.
      for (int32_t v : {g.ColorR, g.ColorG, g.ColorB}) {
        if (v < 0 || v > 255) return "city " + At(r, c) + " has a colour component " + std::to_string(v);
      }
      if (g.Warriors < 0) return "city " + At(r, c) + " has Warriors " + std::to_string(g.Warriors);
      if (!IsBlank(world.Pohody[r][c])) return "campaign record of " + At(r, c) + " not cleared";
      ++pointing[static_cast<std::size_t>(g.CapRow * kGridSide + g.CapCol)];
      sizeSum += g.Size;
    }
  }
  for (int32_t r = 1; r <= n; ++r) {
    for (int32_t c = 1; c <= m; ++c) {
      const int32_t size = world.Gos[r][c].Size;
      // A city that nobody points at has count 0, so its Size must be 0 as well.
      const int64_t count = pointing[static_cast<std::size_t>(r * kGridSide + c)];
      if (size == count) continue;
      // A joined root keeps a Size for the cities it still has; the self-rebel counts short.
      const bool joinedRoot = !isRoot(r, c) && isRebel(world.Gos[r][c].CapRow, world.Gos[r][c].CapCol);
      // With 5 cities pointing at a self-rebel, Sizes 1 to 4 pass; 0 or 6 is still an error.
      const bool selfRebelShort = sameNames && isRebel(r, c) && size >= 1 && size < count;
      if (joinedRoot || selfRebelShort) {
        relaxed = true;
        continue;
      }
      return "Size of " + At(r, c) + " is " + std::to_string(size) + " but " + std::to_string(count) +
             " cities point at it";
    }
  }
  const int64_t mapSize = static_cast<int64_t>(n) * m;
  // Each city adds one to a single count, so exact Sizes add up to the whole map, 600 on 20 x 30.
  if (!relaxed && sizeSum != mapSize)
    return "sizes sum to " + std::to_string(sizeSum) + ", not " + std::to_string(mapSize);

  // The ring around the map first: an off-by-one write lands there.
  for (int32_t c = 0; c <= m + 1; ++c) {
    // These two rows include the corners, so the next loop needs only rows 1 to n. The grid must
    // have room for row n + 1 and column m + 1.
    for (int32_t r : {0, n + 1}) {
      if (std::string e = CheckOutside(world, r, c); !e.empty()) return e;
    }
  }
  for (int32_t r = 1; r <= n; ++r) {
    for (int32_t c : {0, m + 1}) {
      if (std::string e = CheckOutside(world, r, c); !e.empty()) return e;
    }
  }
  if (options.wholeOutside) {
    for (int32_t r = 0; r < kGridSide; ++r) {
      for (int32_t c = 0; c < kGridSide; ++c) {
        if (OnMap(world, r, c)) continue;
        if (std::string e = CheckOutside(world, r, c); !e.empty()) return e;
      }
    }
  }
  return {};
}

std::optional<Revolt> FindRevolt(std::string_view bytes) {
  using namespace texts;
  const std::string_view open = kRevoltOpen.View();
  const std::string_view founded = kRevoltFounded.View();
  const std::string_view at = kRevoltCapitalAt.View();
  const std::size_t pos = bytes.find(open);
  // A missing marker or unreadable number gives no revolt, and CheckInvariants then applies its
  // strict rules.
  if (pos == std::string_view::npos) return std::nullopt;
  const std::size_t oldStart = pos + open.size();
  const std::size_t oldEnd = bytes.find(founded, oldStart);
  if (oldEnd == std::string_view::npos) return std::nullopt;
  const std::size_t newStart = oldEnd + founded.size();
  const std::size_t newEnd = bytes.find(at, newStart);
  if (newEnd == std::string_view::npos) return std::nullopt;
  Revolt revolt;
  // The names are whatever bytes lie between the markers, compared undecoded.
  revolt.sameNames = bytes.substr(oldStart, oldEnd - oldStart) == bytes.substr(newStart, newEnd - newStart);
  const char* p = bytes.data() + newEnd + at.size();
  const char* end = bytes.data() + bytes.size();
  auto [afterRow, e1] = std::from_chars(p, end, revolt.rebel.row);
  // The test for end comes first because the column is read one byte further on, past a single
  // separator.
  if (e1 != std::errc() || afterRow == end) return std::nullopt;
  if (std::from_chars(afterRow + 1, end, revolt.rebel.col).ec != std::errc()) return std::nullopt;
  return revolt;
}

}  // namespace virmal::testing
