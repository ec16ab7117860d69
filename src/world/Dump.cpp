#include "world/Dump.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/ReplaceFile.h"

namespace virmal {
namespace {

constexpr std::string_view kColumns =
    "row,col,name,is_capital,cap_row,cap_col,fortress,warriors,gold,food,gold_rate,food_rate,color_r,color_g,"
    "color_b,tax_rate,size";
constexpr const char* const* kFieldNames = kDumpFieldNames;
constexpr int kFieldCount = kDumpFieldCount;

void AppendHexName(std::string& out, const StateName& name) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (name.Empty()) {
    out += '-';
    return;
  }
  for (char ch : name.View()) {
    const auto b = static_cast<unsigned char>(ch);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

template <typename T>
void AppendNumber(std::string& out, T value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// The offending text as it may be shown on one line: other bytes as \xNN.
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "'";
  for (char ch : text.substr(0, 40)) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out + (text.size() > 40 ? "...'" : "'");
}

// Parsing context: every failure names the line and what was wrong.
struct Parser {
  std::string& error;
  int line = 1;

  bool Fail(const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  }

  template <typename T>
  bool Number(std::string_view text, const char* field, T& value) {
    if (text.empty()) return Fail(std::string("field ") + field + " is empty");
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (*first == '+') return Fail(std::string("field ") + field + " is not a decimal number: " + Quoted(text));
    const auto res = std::from_chars(first, last, value);
    if (res.ec == std::errc::result_out_of_range)
      return Fail(std::string("field ") + field + " is out of range: " + Quoted(text));
    if (res.ec != std::errc() || res.ptr != last)
      return Fail(std::string("field ") + field + " is not a decimal number: " + Quoted(text));
    return true;
  }

  bool Ranged(std::string_view text, const char* field, int64_t lo, int64_t hi, int32_t& value) {
    int64_t wide = 0;
    if (!Number(text, field, wide)) return false;
    if (wide < lo || wide > hi) {
      return Fail(std::string("field ") + field + " is " + Quoted(text) + ", outside " + std::to_string(lo) +
                  ".." + std::to_string(hi));
    }
    value = static_cast<int32_t>(wide);
    return true;
  }

  bool Name(std::string_view text, const char* field, StateName& name) {
    name = StateName{};
    if (text == "-") return true;
    if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * StateName::kCapacity)
      return Fail(std::string("field ") + field + " must be 1 to 5 bytes in hex or '-': " + Quoted(text));
    for (std::size_t k = 0; k < text.size(); k += 2) {
      unsigned byte = 0;
      const auto res = std::from_chars(text.data() + k, text.data() + k + 2, byte, 16);
      if (res.ec != std::errc() || res.ptr != text.data() + k + 2)
        return Fail(std::string("field ") + field + " is not hex: " + Quoted(text));
      if (byte == 0) return Fail(std::string("field ") + field + " holds a zero byte");
      // A line end or an escape in a name would split the summary line and steer a terminal.
      if (byte < 0x20 || byte == 0x7f)
        return Fail(std::string("field ") + field + " holds the control byte 0x" + std::string(text.substr(k, 2)) +
                    ", which no state's name has");
      name.bytes[name.size++] = static_cast<char>(byte);
    }
    return true;
  }
};

std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = text.find(sep, start);
    parts.push_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

}  // namespace

const char* const kDumpFieldNames[kDumpFieldCount] = {
    "row",       "col",     "name",    "is_capital", "cap_row", "cap_col",  "fortress", "warriors", "gold",
    "food",      "gold_rate", "food_rate", "color_r", "color_g", "color_b", "tax_rate", "size"};

const char* const kCapitalOwnCell = "field cap_row/cap_col: a capital must point at its own cell";

FieldRange DumpFieldRange(int field, int32_t rows, int32_t cols) {
  constexpr int64_t lo32 = INT32_MIN, hi32 = INT32_MAX;
  switch (field) {
    case 3: return {0, 1};
    case 4: return {1, rows};
    case 5: return {1, cols};
    case 6: return {0, hi32};
    case 10:
    case 11: return {1, 100};
    case 12:
    case 13:
    case 14: return {0, 255};
    case 15: return {0, 100};
    case 16: return {0, int64_t{rows} * int64_t{cols}};
    default: return {lo32, hi32};  // warriors, gold, food
  }
}

std::string FormatDump(const World& world, uint32_t rngState) {
  std::string out;
  out.reserve(64 + 80 * static_cast<std::size_t>(world.N) * static_cast<std::size_t>(world.M));
  out += "tick ";
  AppendNumber(out, world.TicksDone);
  out += " rng ";
  AppendNumber(out, rngState);
  out += " revolt_flag ";
  AppendNumber(out, world.RevoltFlag);
  out += " biggest ";
  AppendHexName(out, world.BiggestName);
  out += " prev_biggest ";
  AppendHexName(out, world.PrevBiggestName);
  out += '\n';
  out += kColumns;
  out += '\n';
  for (int32_t r = 1; r <= world.N; ++r) {
    for (int32_t c = 1; c <= world.M; ++c) {
      const Gostvo& g = world.Gos[r][c];
      AppendNumber(out, r);
      out += ',';
      AppendNumber(out, c);
      out += ',';
      AppendHexName(out, g.Name);
      for (int32_t v : {static_cast<int32_t>(g.IsCapital ? 1 : 0), g.CapRow, g.CapCol, g.Fortress, g.Warriors, g.Gold,
                        g.Food, g.GoldRate, g.FoodRate, g.ColorR, g.ColorG, g.ColorB, g.TaxRate, g.Size}) {
        out += ',';
        AppendNumber(out, v);
      }
      out += '\n';
    }
  }
  return out;
}

bool ParseDump(std::string_view text, World& world, uint32_t& rngState, std::string& error) {
  Parser p{error};
  if (text.empty()) return p.Fail("the file is empty");
  if (text.find('\0') != std::string_view::npos) {
    p.line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find('\0')), '\n'));
    return p.Fail("a zero byte: this is not a text dump");
  }
  // A dump always ends with a line end: a last line without one was cut off.
  const bool cutInLine = text.back() != '\n';
  if (!cutInLine) text.remove_suffix(1);
  const std::vector<std::string_view> lines = Split(text, '\n');

  auto loaded = std::make_unique<World>();
  World& w = *loaded;
  p.line = 1;
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return p.Fail("the file begins with a UTF-8 byte order mark, which a dump never has (an editor added it?)");
  const std::vector<std::string_view> head = Split(lines[0], ' ');
  static constexpr const char* kKeys[] = {"tick", "rng", "revolt_flag", "biggest", "prev_biggest"};
  if (head.size() != 10) return p.Fail("expected 'tick T rng S revolt_flag F biggest HEX prev_biggest HEX'");
  for (int k = 0; k < 5; ++k) {
    if (head[2 * k] != kKeys[k]) return p.Fail(std::string("expected '") + kKeys[k] + "' as word " + std::to_string(2 * k + 1));
  }
  uint64_t ticks = 0;
  uint32_t rng = 0;
  int32_t flag = 0;
  if (!p.Number(head[1], "tick", ticks) || !p.Number(head[3], "rng", rng) ||
      !p.Ranged(head[5], "revolt_flag", -1, 0, flag) || !p.Name(head[7], "biggest", w.BiggestName) ||
      !p.Name(head[9], "prev_biggest", w.PrevBiggestName)) {
    return false;
  }
  // The count goes on from here; a count it could not go on from without
  // wrapping round to 0 would make the run's later dumps lie about their tick.
  if (ticks > static_cast<uint64_t>(INT64_MAX)) {
    return p.Fail("field tick is " + Quoted(head[1]) + ", above " + std::to_string(INT64_MAX) +
                  ": the ticks counted on from it would wrap round to 0");
  }
  w.TicksDone = ticks;
  w.RevoltFlag = flag;

  p.line = 2;
  if (lines.size() < 2 || lines[1] != kColumns) return p.Fail("expected the column line '" + std::string(kColumns) + "'");
  const std::size_t cityLines = lines.size() - 2;  // the unfinished one too
  if (cityLines == 0) return p.Fail("no city lines follow");
  const std::size_t cities = cityLines - (cutInLine ? 1 : 0);

  // The width is the run of lines in row 1; the rest must follow in row-major order.
  std::size_t width = 0;
  // By value, as the row field is read below: "01" is row 1 too.
  const auto inFirstRow = [&](std::size_t k) {
    const std::string_view row = Split(lines[2 + k], ',')[0];
    int32_t value = 0;
    const auto res = std::from_chars(row.data(), row.data() + row.size(), value);
    return res.ec == std::errc() && res.ptr == row.data() + row.size() && value == 1;
  };
  while (width < cityLines && inFirstRow(width)) ++width;
  if (width == 0) width = 1;  // the first line is wrong; the loop below says how
  const bool widthKnown = width < cityLines;
  const std::size_t rows = (cityLines + width - 1) / width;
  if (width > kMaxMapSide || rows > kMaxMapSide) {
    p.line = 3;
    return p.Fail("the map is " + std::to_string(rows) + " x " + std::to_string(width) + ", larger than 200 x 200");
  }
  // A file cut short ends inside a line or inside a row. Its rows are not all
  // there, so its cities may point at any row and the sizes may be as large as
  // the grid allows; whatever breaks even those bounds is still a bad field.
  const bool cut = cutInLine || cities % width != 0;
  w.N = cut ? kMaxMapSide : static_cast<int32_t>(rows);
  w.M = cut && !widthKnown ? kMaxMapSide : static_cast<int32_t>(width);

  int32_t farthestRow = 0, farthestCol = 0, largest = 0;
  for (std::size_t k = 0; k < cities; ++k) {
    p.line = static_cast<int>(k) + 3;
    const std::vector<std::string_view> f = Split(lines[2 + k], ',');
    if (f.size() != kFieldCount) {
      return p.Fail("expected " + std::to_string(kFieldCount) + " comma-separated fields, found " +
                    std::to_string(f.size()));
    }
    const auto expectRow = static_cast<int32_t>(k / width) + 1;
    const auto expectCol = static_cast<int32_t>(k % width) + 1;
    int32_t row = 0, col = 0;
    if (!p.Number(f[0], "row", row) || !p.Number(f[1], "col", col)) return false;
    if (row != expectRow || col != expectCol) {
      return p.Fail("expected city " + std::to_string(expectRow) + "," + std::to_string(expectCol) +
                    " (row-major order), found " + std::to_string(row) + "," + std::to_string(col));
    }
    Gostvo g;
    int32_t capital = 0;
    // The ranges the editing front ends check against too (DumpFieldRange).
    auto ranged = [&](int field, int32_t& value) {
      const FieldRange range = DumpFieldRange(field, w.N, w.M);
      return p.Ranged(f[field], kFieldNames[field], range.lo, range.hi, value);
    };
    if (!p.Name(f[2], kFieldNames[2], g.Name) || !ranged(3, capital) || !ranged(4, g.CapRow) ||
        !ranged(5, g.CapCol) || !ranged(6, g.Fortress) || !ranged(7, g.Warriors) || !ranged(8, g.Gold) ||
        !ranged(9, g.Food) || !ranged(10, g.GoldRate) || !ranged(11, g.FoodRate) || !ranged(12, g.ColorR) ||
        !ranged(13, g.ColorG) || !ranged(14, g.ColorB) || !ranged(15, g.TaxRate) || !ranged(16, g.Size)) {
      return false;
    }
    // Only the last level's next one is within reach (its cost wraps negative),
    // and it wraps to a negative level, which no dump holds.
    if (g.Fortress == INT32_MAX)
      return p.Fail("field fortress is 2147483647: the next level would wrap round to a negative one, "
                    "which the run's dump could not be loaded with");
    g.IsCapital = capital == 1;
    if (g.IsCapital && (g.CapRow != row || g.CapCol != col)) return p.Fail(kCapitalOwnCell);
    farthestRow = std::max(farthestRow, g.CapRow);
    farthestCol = std::max(farthestCol, g.CapCol);
    largest = std::max(largest, g.Size);
    w.Gos[row][col] = g;
  }
  if (cut) {
    // The map is at least as large as the rows begun, the cells pointed at and the largest state.
    const std::size_t m = widthKnown ? width : std::max<std::size_t>(width, static_cast<std::size_t>(farthestCol));
    const std::size_t n = std::max({rows, static_cast<std::size_t>(farthestRow),
                                    (static_cast<std::size_t>(largest) + m - 1) / m});
    error = "ends after line " + std::to_string(cities + 2) + ": holds " + std::to_string(cities) + " of at least " +
            std::to_string(n) + " \u00d7 " + std::to_string(m) + " cities";
    return false;
  }
  w.CellW = world.CellW;
  w.CellH = world.CellH;
  world = w;
  rngState = rng;
  return true;
}

bool SaveDump(const std::string& path, const World& world, uint32_t rngState, std::string& error) {
  // Replaced whole: the old dump, which may be the one this run loaded, is
  // never half overwritten; a pipe or device is written directly.
  if (base::ReplaceFile(path, FormatDump(world, rngState), error)) return true;
  error = "dump " + error;
  return false;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buf[65536];
  std::size_t n = 0;
  // A dump of 200 x 200 is under 4 MB; anything far larger is not a dump.
  constexpr std::size_t kLimit = 64u << 20;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
    text.append(buf, n);
    if (text.size() > kLimit) {
      std::fclose(file);
      error = path + ": larger than 64 MiB, not a dump";
      return false;
    }
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  return true;
}

}  // namespace virmal
