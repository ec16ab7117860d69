// The counts a sweep keeps instead of the log's text: every record's bytes
// and lines as the formatter makes them, and the columns by kind.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "log/LogRecord.h"
#include "sweep/LogCounts.h"
#include "sweep/LogOracle.h"

namespace virmal::sweep {
namespace {

// Formats a batch into text and checks that CountBatch, which works from the records, reaches the
// same bytes, lines and columns. Text gives the formatter's output, LineEnds counts its line ends,
// and CountLogLines reads the kinds back from the words. The tables of numbers and names supply
// the lengths at which a count could go wrong. One test takes records singly, one the free text
// pieces, and one a long mixed batch.
std::string Text(const LogBatch& batch) {
  ByteBuffer out;
  FormatBatch(batch, out);
  return std::string(out.data.get(), out.size);
}

uint64_t LineEnds(const std::string& text) {
  uint64_t n = 0;
  // Steps over both bytes of a found pair before searching on.
  for (std::size_t k = 0; (k = text.find("\r\n", k)) != std::string::npos; k += 2) ++n;
  return n;
}

// Both sides of each power of ten, where the digit count changes, then negatives with their sign.
// INT32_MIN is there because its positive value does not fit in 32 bits.
const std::vector<int32_t> kNumbers = {0,      1,       9,        10,        99,         100,     999,   1000,
                                       9999,   10000,   99999,    100000,    999999,     1000000, 9999999,
                                       10000000, 99999999, 100000000, 999999999, 1000000000, INT32_MAX,
                                       -1,     -9,      -10,      -12345,    -999999999, -1000000000, INT32_MIN};

// Lengths 0, 1, 4 and 5 bytes.
const std::vector<StateName> kNames = {StateName{}, StateName::From("\xC0"), StateName::From("\xA8\xF3\xB8\xBE"),
                                       StateName::From("GHOST")};

// Every kind the passes record, with every name length and every digit count.
TEST(LogCounts, EveryRecordsBytesAndLinesAreThoseOfItsText) {
  for (uint8_t kind = 0; kind <= LogRecord::kNewLeader; ++kind) {
    for (const StateName& a : kNames) {
      for (const StateName& b : kNames) {
        for (std::size_t k = 0; k < kNumbers.size(); ++k) {
          // A new batch for each record, so a failure names one kind and one pair of numbers.
          LogBatch batch;
          LogRecord& r = batch.Add(kind);
          r.a = a;
          r.b = b;
          r.x = kNumbers[k];
          // Walks the list backwards, so x and y mostly differ in length: 0 is paired with
          // INT32_MIN, one character against eleven.
          r.y = kNumbers[kNumbers.size() - 1 - k];
          const std::string text = Text(batch);
          LogCounts counts;
          CountBatch(batch, counts);
          ASSERT_EQ(counts.bytes, text.size()) << "kind " << int(kind) << " x " << r.x << " y " << r.y;
          ASSERT_EQ(counts.lines, LineEnds(text)) << "kind " << int(kind);
          ASSERT_EQ(RecordLines(r), LineEnds(text)) << "kind " << int(kind);
        }
      }
    }
  }
}

TEST(LogCounts, FreeTextPiecesCountTheirBytesAndTheirLineEnds) {
  LogBatch batch;
  batch.text = "free text";
  LogRecord& text = batch.Add(LogRecord::kText);
  text.x = 0;
  // The length of "free text" in bytes.
  text.y = 9;
  batch.Add(LogRecord::kName).a = StateName::From("ABC");
  for (int64_t v : {int64_t{0}, int64_t{-1}, INT64_MAX, INT64_MIN, int64_t{1} << 40}) {
    LogRecord& n = batch.Add(LogRecord::kNumber);
    // A 64-bit number is split, low half in x and high half in y; 1 << 40 gives x 0 and y 256. The
    // casts through unsigned keep the bits of negative values.
    n.x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    n.y = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
  }
  batch.Add(LogRecord::kEndLine);
  const std::string formatted = Text(batch);
  LogCounts counts;
  CountBatch(batch, counts);
  EXPECT_EQ(counts.bytes, formatted.size()) << formatted;
  EXPECT_EQ(counts.lines, 1u);
}

// A batch with every kind: the columns agree with the lines of its text as
// a reader tells them apart.
TEST(LogCounts, ColumnsAgreeWithTheLinesOfTheText) {
  LogBatch batch;
  uint32_t state = 12345;
  for (int k = 0; k < 5000; ++k) {
    // Wraps modulo 2^32 and gives the same batch on every run. The first state is 1655067934: a
    // takes name 1, x number 26, which is -1000000000, and y number 10, which is 99999.
    state = state * 134775813u + 1;
    LogRecord& r = batch.Add(static_cast<uint8_t>(state % (LogRecord::kNewLeader + 1)));
    r.a = kNames[(state >> 8) % kNames.size()];
    r.b = kNames[(state >> 12) % kNames.size()];
    r.x = kNumbers[(state >> 16) % kNumbers.size()];
    r.y = kNumbers[(state >> 20) % kNumbers.size()];
  }
  LogCounts counts;
  CountBatch(batch, counts);
  const testing::LineCounts lines = testing::CountLogLines(Text(batch));
  EXPECT_EQ(counts.occupations, lines.occupations);
  EXPECT_EQ(counts.sieges, lines.sieges);
  EXPECT_EQ(counts.fieldBattles, lines.fieldBattles);
  EXPECT_EQ(counts.victories, lines.victories);
  EXPECT_EQ(counts.siegesHeld, lines.siegesHeld);
  EXPECT_EQ(counts.battlesLost, lines.battlesLost);
  EXPECT_EQ(counts.falls, lines.falls);
  EXPECT_EQ(counts.revolts, lines.revolts);
  EXPECT_EQ(counts.leaderChanges, lines.leaderChanges);
  EXPECT_EQ(counts.lines, lines.lines);
  EXPECT_EQ(counts.bytes, lines.bytes);
  // Equal columns would also pass if both sides were zero.
  EXPECT_GT(counts.sieges, 0u);
  EXPECT_GT(counts.victories, 0u);
}

TEST(LogCounts, AddUpColumnByColumn) {
  LogCounts a, b;
  a.sieges = 3;
  a.bytes = 100;
  b.sieges = 4;
  b.revolts = 1;
  b.bytes = 5;
  a += b;
  EXPECT_EQ(a.sieges, 7u);
  // Set in b alone, so a's own count has to start at zero.
  EXPECT_EQ(a.revolts, 1u);
  EXPECT_EQ(a.bytes, 105u);
}

}  // namespace
}  // namespace virmal::sweep
