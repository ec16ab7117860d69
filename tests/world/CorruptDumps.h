/*
 * Builds a table of broken texts, chiefly by editing one valid text, kGoodDump. The helpers in
 * corrupt split a text into lines and a line into fields, change one piece by its index and join
 * the rest back as it was. Line numbers count from 1, as in the expected messages, while field
 * indexes count from 0. No helper checks its indexes, so the line and field named must exist. The
 * expected line numbers and city counts are written out by hand and rest on kGoodDump, so a change
 * to that text means going through the rows again.
 */
#pragma once
// Dump files a user might hand to --load, each broken in one way, with the
// line and the field the loader's message must name. Shared by the loader's
// own tests and the command-line tests.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace virmal::testing {

// A valid 2 x 3 dump of two states of three cities; the rows below break it.
inline const std::string kGoodDump =
    "tick 12 rng 3000000000 revolt_flag -1 biggest c0c1c2c3 prev_biggest -\n"
    "row,col,name,is_capital,cap_row,cap_col,fortress,warriors,gold,food,gold_rate,food_rate,color_r,color_g,color_b,"
    "tax_rate,size\n"
    "1,1,c0c1c2c3,1,1,1,2,10,-5,7,20,30,1,2,3,40,3\n"
    "1,2,d0d1d2d3,0,1,3,0,0,100,200,1,100,200,100,50,0,0\n"
    "1,3,d0d1d2d3,1,1,3,0,5,0,0,5,5,200,100,50,100,3\n"
    "2,1,c0c1c2c3,0,1,1,1,3,0,0,50,50,1,2,3,10,0\n"
    "2,2,d0d1d2d3,0,1,3,0,0,0,0,9,9,200,100,50,20,0\n"
    "2,3,c0c1c2c3,0,1,1,0,1,-2147483648,2147483647,1,1,1,2,3,55,0\n";

// Both strings are to be found in the message. The line is empty in the rows for files cut short,
// whose message says after which line the file ends.
struct CorruptDump {
  std::string label;
  // May hold zero bytes, so it must be handled with its length and not as a C string.
  std::string text;
  std::string line;   // "line K:" the message must hold, or empty
  std::string field;  // what else it must hold: the field or the problem
};

// Rows print by their label, not as bytes.
inline void PrintTo(const CorruptDump& row, std::ostream* os) { *os << row.label; }

namespace corrupt {

// The line ends are dropped, and a last "\n" makes no extra empty line: kGoodDump gives 8 lines,
// the header, the column line and six cities.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each line gets its "\n", the last one too, so Join(Lines(kGoodDump)) is kGoodDump again. A text
// that must end without one has to be cut or appended to outside these helpers.
inline std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Empty fields are kept, so n separators give n + 1 fields: "a,,b" gives three, and an empty line
// gives one empty field. A city's line gives 17, with indexes 0 to 16.
inline std::vector<std::string> Fields(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = line.find(sep, start);
    fields.push_back(line.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return fields;
    start = pos + 1;
  }
}

// Line numbers from 1; the header's words are separated by blanks, the rest by commas.
inline std::string SetField(int line, int field, const std::string& value, const std::string& text = kGoodDump) {
  std::vector<std::string> lines = Lines(text);
  // In the header keys and values take turns, so the values have odd indexes: 1 is the tick, 3 the
  // rng, 5 revolt_flag, 7 biggest and 9 prev_biggest.
  const char sep = line == 1 ? ' ' : ',';
  std::vector<std::string> fields = Fields(lines[line - 1], sep);
  // The value goes in unchecked and may hold a separator itself: "2,0" at field 16 turns the 17
  // fields into 18, which is how ExtraColumn is made.
  fields[field] = value;
  std::string joined;
  for (std::size_t k = 0; k < fields.size(); ++k) joined += (k ? std::string(1, sep) : "") + fields[k];
  lines[line - 1] = joined;
  return Join(lines);
}

// The later fields move one place to the left: without field 9 a city's line has 16 fields. It
// splits at commas only, so it does not suit the header.
inline std::string DropField(int line, int field) {
  std::vector<std::string> lines = Lines(kGoodDump);
  std::vector<std::string> fields = Fields(lines[line - 1], ',');
  fields.erase(fields.begin() + field);
  std::string joined;
  for (std::size_t k = 0; k < fields.size(); ++k) joined += (k ? "," : "") + fields[k];
  lines[line - 1] = joined;
  return Join(lines);
}

// KeepLines(6) leaves the header, the column line and four cities. A count above 8 would add empty
// lines, as resize then grows the list.
inline std::string KeepLines(int count) {
  std::vector<std::string> lines = Lines(kGoodDump);
  lines.resize(count);
  return Join(lines);
}

// SwapLines(4, 5) puts city 1,3 before city 1,2; the set of cities stays whole and only their
// order is wrong.
inline std::string SwapLines(int a, int b) {
  std::vector<std::string> lines = Lines(kGoodDump);
  std::swap(lines[a - 1], lines[b - 1]);
  return Join(lines);
}

// Overwrites instead of inserting, so the number of lines stays the same: CopyLine(3, 4) has city
// 1,1 twice and no city 1,2.
inline std::string CopyLine(int from, int to) {
  std::vector<std::string> lines = Lines(kGoodDump);
  lines[to - 1] = lines[from - 1];
  return Join(lines);
}

inline std::string WithCrLf() {
  std::string out;
  for (char ch : kGoodDump) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return out;
}

inline std::string WiderThanTheGrid() {
  std::vector<std::string> lines = Lines(kGoodDump);
  lines.resize(2);
  lines[0] = "tick 0 rng 1 revolt_flag 0 biggest - prev_biggest -";
  for (int c = 1; c <= 201; ++c)
    lines.push_back("1," + std::to_string(c) + ",c0c1c2c3,1,1," + std::to_string(c) + ",0,0,0,0,1,1,0,0,0,0,1");
  return Join(lines);
}

}  // namespace corrupt

inline std::vector<CorruptDump> CorruptDumps() {
  using namespace corrupt;
  const std::string good = kGoodDump;
  // Limits are tried just past their edge: gold 2147483648 must fail, while kGoodDump itself holds
  // -2147483648 and 2147483647. The binary text with zero bytes needs its length, 12, spelled out,
  // or it would end at the first zero.
  return {
      {"Empty", "", "line 1:", "empty"},
      {"BinaryWithZeroBytes", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0", 12), "line 1:", "zero byte"},
      {"BinaryWithoutZeroBytes", "\xff\xfe\x80\x81\x90garbage\x01\x02", "line 1:", "tick"},
      // A file cut short is told from a bad field: where it ends and how much of the map it holds.
      {"TruncatedMidLine", good.substr(0, good.find("2,1,c0c1") + 8), "",
       "ends after line 5: holds 3 of at least 2 \u00d7 3 cities"},
      {"TruncatedAfterALine", KeepLines(6), "", "ends after line 6: holds 4 of at least 2 \u00d7 3 cities"},
      {"TruncatedAtTheEndOfARow", KeepLines(5) + "2,1", "", "ends after line 5: holds 3 of at least 2 \u00d7 3 cities"},
      {"TruncatedInTheFirstRow", KeepLines(4) + "1,", "", "ends after line 4: holds 2 of at least 1 \u00d7 3 cities"},
      {"TruncatedBeforeTheLastLineEnd", good.substr(0, good.size() - 1), "",
       "ends after line 7: holds 5 of at least 2 \u00d7 3 cities"},
      {"TruncatedWithABadFieldBefore", SetField(3, 10, "0", KeepLines(6)), "line 3:", "gold_rate"},
      {"TruncatedWithACapitalRowOffTheGrid", SetField(4, 4, "201", KeepLines(6)), "line 4:", "outside 1..200"},
      {"HeaderOnly", KeepLines(1), "line 2:", "column line"},
      {"NoCities", KeepLines(2), "line 2:", "no city"},
      {"MissingColumn", DropField(4, 9), "line 4:", "found 16"},
      {"ExtraColumn", SetField(5, 16, "2,0"), "line 5:", "found 18"},
      {"TaxRateAbove100", SetField(5, 15, "101"), "line 5:", "tax_rate"},
      {"GoldRateZero", SetField(3, 10, "0"), "line 3:", "gold_rate"},
      {"FoodRateAbove100", SetField(8, 11, "101"), "line 8:", "food_rate"},
      {"ColourAbove255", SetField(7, 12, "256"), "line 7:", "color_r"},
      {"ColourNegative", SetField(7, 14, "-1"), "line 7:", "color_b"},
      {"FortressNegative", SetField(3, 6, "-1"), "line 3:", "fortress"},
      {"IsCapitalTwo", SetField(4, 3, "2"), "line 4:", "is_capital"},
      {"SizeAboveTheMap", SetField(3, 16, "7"), "line 3:", "size"},
      {"SizeNegative", SetField(3, 16, "-1"), "line 3:", "size"},
      {"RevoltFlagOne", SetField(1, 5, "1"), "line 1:", "revolt_flag"},
      {"GoldAbove32Bits", SetField(4, 8, "2147483648"), "line 4:", "gold"},
      {"WarriorsBelow32Bits", SetField(6, 7, "-2147483649"), "line 6:", "warriors"},
      {"FoodBeyond64Bits", SetField(5, 9, "99999999999999999999"), "line 5:", "food"},
      {"RngAbove32Bits", SetField(1, 3, "4294967296"), "line 1:", "rng"},
      {"RngNegative", SetField(1, 3, "-1"), "line 1:", "rng"},
      {"TickNegative", SetField(1, 1, "-1"), "line 1:", "tick"},
      {"TickBeyond64Bits", SetField(1, 1, "18446744073709551616"), "line 1:", "tick"},
      {"FoodNotANumber", SetField(5, 9, "12abc"), "line 5:", "food"},
      {"FoodWithPlusSign", SetField(5, 9, "+5"), "line 5:", "food"},
      {"FoodEmpty", SetField(5, 9, ""), "line 5:", "food"},
      {"FoodHex", SetField(5, 9, "0x10"), "line 5:", "food"},
      {"BlankBeforeNumber", SetField(3, 1, " 1"), "line 3:", "col"},
      {"NameNotHex", SetField(4, 2, "zzzzzzzz"), "line 4:", "name"},
      {"NameTooLong", SetField(4, 2, "c0c1c2c3c4c5"), "line 4:", "name"},
      {"NameOddDigits", SetField(4, 2, "c0c"), "line 4:", "name"},
      {"NameZeroByte", SetField(4, 2, "c000c2c3"), "line 4:", "name"},
      {"NameEmpty", SetField(4, 2, ""), "line 4:", "name"},
      {"BiggestNotHex", SetField(1, 7, "xyz1"), "line 1:", "biggest"},
      {"PrevBiggestTooLong", SetField(1, 9, "414243444546"), "line 1:", "prev_biggest"},
      {"CapRowOffTheMap", SetField(4, 4, "3"), "line 4:", "cap_row"},
      {"CapColZero", SetField(4, 5, "0"), "line 4:", "cap_col"},
      {"CapColBeyondTheGrid", SetField(4, 5, "202"), "line 4:", "cap_col"},
      {"CapitalNotPointingAtItself", SetField(5, 5, "1"), "line 5:", "cap_row/cap_col"},
      {"CitiesSwapped", SwapLines(4, 5), "line 4:", "row-major"},
      {"LastRowSwapped", SwapLines(7, 8), "line 7:", "row-major"},
      {"CityTwice", CopyLine(3, 4), "line 4:", "row-major"},
      {"WrongColumnLine", SetField(2, 2, "nom"), "line 2:", "column line"},
      {"HeaderWrongKey", SetField(1, 0, "ticks"), "line 1:", "tick"},
      {"HeaderMissingWords", good.substr(0, good.find(" prev_biggest")) + good.substr(good.find('\n')), "line 1:",
       "prev_biggest"},
      {"CrLfLineEnds", WithCrLf(), "line 1:", "prev_biggest"},
      {"BlankLineAtTheEnd", good + "\n", "line 9:", "found 1"},
      {"WiderThanTheGrid", WiderThanTheGrid(), "line 3:", "200"},
      // What a run could not write back in a form it loads.
      {"TickAbove63Bits", SetField(1, 1, "9223372036854775808"), "line 1:", "would wrap round to 0"},
      {"TickAtTheLastCount", SetField(1, 1, "18446744073709551615"), "line 1:", "would wrap round to 0"},
      {"FortressAtTheLastLevel", SetField(3, 6, "2147483647"), "line 3:", "fortress is 2147483647: the next level"},
      // Bytes a terminal would act on, in a name the summary line prints.
      {"NameWithALineFeed", SetField(4, 2, "c00ac2"), "line 4:", "control byte 0x0a"},
      {"NameWithACarriageReturn", SetField(4, 2, "0dc1"), "line 4:", "control byte 0x0d"},
      {"NameWithAnEscape", SetField(4, 2, "1b5b3331"), "line 4:", "control byte 0x1b"},
      {"NameWithADelete", SetField(4, 2, "c07f"), "line 4:", "control byte 0x7f"},
      {"BiggestWithAnEscape", SetField(1, 7, "c01b"), "line 1:", "biggest holds the control byte"},
      {"PrevBiggestWithALineFeed", SetField(1, 9, "0a"), "line 1:", "prev_biggest holds the control byte"},
      {"ByteOrderMark", "\xEF\xBB\xBF" + good, "line 1:", "byte order mark"},
  };
}

}  // namespace virmal::testing
