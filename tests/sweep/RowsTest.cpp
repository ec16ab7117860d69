// The lines of runs.csv and series.csv, and the CSV reading of merge and chart.
#include <gtest/gtest.h>

#include "sweep/Rows.h"

namespace virmal::sweep {
namespace {

// The shared row of these tests. The expected strings below spell out its values, so a change here
// must be carried into each of them.
RunRow SampleRow() {
  RunRow row;
  row.planned = {9, 7, 13, 10, 2000};
  row.ticks = 22;
  row.over = true;
  row.states = 1;
  row.leaderSize = 91;
  row.leader = StateName::From("GHOST");
  row.counts = {69, 294, 21, 136, 157, 10, 11, 2, 8, 2498, 102912};
  return row;
}

TEST(Rows, RunRowHoldsTheColumnsOfTheHeader) {
  std::string line;
  AppendRunRow(SampleRow(), line);
  // The five planned numbers come first and over is written as 1. The leader takes two columns,
  // its bytes in hex (G is 47, H is 48) and then its text.
  EXPECT_EQ(line, "9,7,13,10,2000,22,1,1,91,47484f5354,GHOST,69,294,21,136,157,10,11,2,8,2498,102912\n");
  std::vector<std::string> fields, header;
  // The line end is cut off before splitting, from the row here and from the header below, so that
  // both are split alike and their field counts can be compared.
  ASSERT_TRUE(SplitCsvLine(std::string_view(line).substr(0, line.size() - 1), fields));
  ASSERT_TRUE(SplitCsvLine(kRunsHeader.substr(0, kRunsHeader.size() - 1), header));
  EXPECT_EQ(fields.size(), header.size());
}

TEST(Rows, LeaderIsHexOfItsBytesAndUtf8) {
  RunRow row = SampleRow();
  row.leader = StateName::From("\xA8\xF3\xB8\xBE");
  std::string line;
  AppendRunRow(row, line);
  EXPECT_NE(line.find(",a8f3b8be,Ёуёѕ,"), std::string::npos) << line;
  row.leader = StateName{};  // no capital left to lead
  line.clear();
  AppendRunRow(row, line);
  // A row without a leader keeps both of its columns, empty: 91, nothing, nothing, 69. Dropping
  // them would shift the counts to the left.
  EXPECT_NE(line.find(",91,,,69,"), std::string::npos) << line;
}

TEST(Rows, TickRowHoldsTheColumnsOfTheHeader) {
  TickRow tick;
  tick.tick = 2;
  tick.states = 80;
  tick.leaderSize = 3;
  tick.leader = StateName::From("\xEA\xD9\xBA\xF3");
  tick.counts = {4, 11, 1, 8, 3, 0, 1, 1, 1, 105, 4409};
  std::string line;
  AppendTickRow(0, tick, line);
  // The column order is not that of counts: the tenth count, 105, moves up to stand right after
  // the leader, and 4409 stays last. The leader is in hex alone here, without the text column of a
  // run row.
  EXPECT_EQ(line, "0,2,80,3,ead9baf3,105,4,11,1,8,3,0,1,1,1,4409\n");
  std::vector<std::string> fields, header;
  ASSERT_TRUE(SplitCsvLine(std::string_view(line).substr(0, line.size() - 1), fields));
  ASSERT_TRUE(SplitCsvLine(kSeriesHeader.substr(0, kSeriesHeader.size() - 1), header));
  EXPECT_EQ(fields.size(), header.size());
}

struct CsvCase {
  const char* name;
  const char* line;
  std::vector<std::string> fields;  // empty: refused
};

class CsvLines : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvLines, SplitIntoFields) {
  std::vector<std::string> fields;
  const bool ok = SplitCsvLine(GetParam().line, fields);
  // An empty list stands for a refused line, so no case can expect an accepted line without
  // fields. What a refused line leaves in fields is not checked.
  if (GetParam().fields.empty()) {
    EXPECT_FALSE(ok);
  } else {
    ASSERT_TRUE(ok);
    EXPECT_EQ(fields, GetParam().fields);
  }
}

// A comma inside quotes belongs to the field, and a doubled quote inside them gives one quote. A
// quote after the field has begun, text after the closing quote and a quote left open are each
// refused.
INSTANTIATE_TEST_SUITE_P(Rows, CsvLines,
                         ::testing::Values(CsvCase{"Plain", "a,b,c", {"a", "b", "c"}},
                                           CsvCase{"EmptyFields", ",,", {"", "", ""}},
                                           CsvCase{"Quoted", "1,\"a,b\",2", {"1", "a,b", "2"}},
                                           CsvCase{"DoubledQuote", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
                                           CsvCase{"OpenQuote", "\"abc", {}},
                                           CsvCase{"QuoteInside", "ab\"c", {}},
                                           CsvCase{"TextAfterQuote", "\"ab\"c", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rows, RowHeadPlacesARowInThePlan) {
  std::string line;
  AppendRunRow(SampleRow(), line);
  EXPECT_TRUE(RowFitsRun(line, {9, 7, 13, 10, 2000}));
  EXPECT_FALSE(RowFitsRun(line, {9, 7, 13, 11, 2000}));
  EXPECT_FALSE(RowFitsRun(line, {8, 7, 13, 10, 2000}));
  EXPECT_FALSE(RowFitsRun(line.substr(0, line.size() - 1), {9, 7, 13, 10, 2000}));  // no line end
  // All five planned numbers match and the line end is there, yet the row is refused, so a
  // matching head alone is not enough.
  EXPECT_FALSE(RowFitsRun("9,7,13,10,2000,22\n", {9, 7, 13, 10, 2000}));            // cut short
}

}  // namespace
}  // namespace virmal::sweep
