/*
 * Turns finished runs and ticks into CSV lines, and reads such lines back far enough to tell which
 * planned run they belong to. The two Append functions add a whole line to the caller's string,
 * with columns in the order of the header constants. On the way back SplitCsvLine undoes the
 * quoting, ParseRowHead reads the leading numbers, and RowFitsRun compares them with the plan. A
 * column added or moved has to change in the header, the appender and the field count together.
 */
#include "sweep/Rows.h"

#include "base/ParseWhole.h"
#include "log/Utf8.h"

namespace virmal::sweep {
namespace {

void Field(std::string& out, uint64_t value) {
  out += std::to_string(value);
  out += ',';
}

// CSV quoting: only a field with a comma, a quote or a line end is quoted.
void Quoted(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char ch : text) {
    // A quote inside the text is doubled: a"b is written as "a""b", which SplitCsvLine turns back
    // into a"b.
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

}  // namespace

bool ParseRowHead(std::string_view line, RowHead& head) {
  std::vector<std::string> fields;
  // 22 is the number of columns in kRunsHeader, so a line cut short or with a stray comma is
  // refused before any field is used.
  if (!SplitCsvLine(line, fields) || fields.size() != 22) return false;
  // The numbers are read left to right and stop at the first bad one, so after false `head` may be
  // partly filled.
  return base::ParseWhole(fields[0], head.planned.id) && base::ParseWhole(fields[1], head.planned.rows) && base::ParseWhole(fields[2], head.planned.cols) &&
         base::ParseWhole(fields[3], head.planned.seed) && base::ParseWhole(fields[4], head.planned.tickCap) && base::ParseWhole(fields[5], head.ticks);
}

bool RowFitsRun(std::string_view row, const PlannedRun& planned) {
  RowHead head;
  // The empty test has to come before back(), which is undefined on an empty view. Requiring the
  // '\n' turns away a row whose end was cut off, even if its numbers still parse.
  return !row.empty() && row.back() == '\n' && ParseRowHead(row.substr(0, row.size() - 1), head) && head.planned == planned;
}

const std::string_view kRunsHeader =
    "run_id,rows,cols,seed,tick_cap,ticks,over,states,leader_size,leader_hex,leader,occupations,sieges,"
    "field_battles,victories,sieges_held,battles_lost,falls,revolts,leader_changes,log_lines,log_bytes\n";

const std::string_view kSeriesHeader =
    "run_id,tick,states,leader_size,leader_hex,log_lines,occupations,sieges,field_battles,victories,sieges_held,"
    "battles_lost,falls,revolts,leader_changes,log_bytes\n";

std::string NameHex(const StateName& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char ch : name.View()) {
    // A plain char may be signed; without the cast a byte from 0x80 up could give a negative
    // index. Byte 0xE0 gives digits 14 and 0, written "e0".
    const auto byte = static_cast<unsigned char>(ch);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

void AppendRunRow(const RunRow& row, std::string& out) {
  const LogCounts& c = row.counts;
  Field(out, row.planned.id);
  Field(out, static_cast<uint64_t>(row.planned.rows));
  Field(out, static_cast<uint64_t>(row.planned.cols));
  Field(out, row.planned.seed);
  Field(out, row.planned.tickCap);
  Field(out, row.ticks);
  Field(out, row.over ? 1 : 0);
  // These two are signed, so they bypass Field, which would turn a negative value into a huge
  // unsigned one.
  out += std::to_string(row.states) + ',' + std::to_string(row.leaderSize) + ',';
  out += NameHex(row.leader) + ',';
  Quoted(out, Cp1251ToUtf8(row.leader.View()));
  out += ',';
  for (uint64_t n : {c.occupations, c.sieges, c.fieldBattles, c.victories, c.siegesHeld, c.battlesLost, c.falls,
                     c.revolts, c.leaderChanges, c.lines})
    Field(out, n);
  // The last column is written without Field, as a comma after it would make a 23rd, empty field.
  out += std::to_string(c.bytes);
  out += '\n';
}

void AppendTickRow(uint64_t runId, const TickRow& row, std::string& out) {
  const LogCounts& c = row.counts;
  Field(out, runId);
  Field(out, row.tick);
  out += std::to_string(row.states) + ',' + std::to_string(row.leaderSize) + ',';
  out += NameHex(row.leader) + ',';
  // The order differs from a run's row: here the line count comes first, there it comes after
  // leaderChanges.
  for (uint64_t n : {c.lines, c.occupations, c.sieges, c.fieldBattles, c.victories, c.siegesHeld, c.battlesLost,
                     c.falls, c.revolts, c.leaderChanges})
    Field(out, n);
  out += std::to_string(c.bytes);
  out += '\n';
}

bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;   // inside quotes
  bool wasQuoted = false;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const char ch = line[k];
    if (quoted) {
      if (ch != '"') {
        field += ch;
      } else if (k + 1 < line.size() && line[k + 1] == '"') {
        field += '"';
        ++k;
      } else {
        quoted = false;
      }
    } else if (ch == ',') {
      fields.push_back(std::move(field));
      // A moved-from string has no promised content, so it is cleared before the next field.
      field.clear();
      wasQuoted = false;
    } else if (ch == '"') {
      // A quote may only open a field: ab"c" and "a""b" followed by another quoted part after its
      // end are refused.
      if (wasQuoted || !field.empty()) return false;
      quoted = wasQuoted = true;
    } else {
      if (wasQuoted) return false;
      field += ch;
    }
  }
  if (quoted) return false;
  // The last field has no comma after it, so it is added here; an empty line therefore gives one
  // empty field.
  fields.push_back(std::move(field));
  return true;
}

}  // namespace virmal::sweep
