// The recorder: the passes' calls become records, the lines are counted, and
// the records reach the output in chunks, each tick's ending with Flush; the
// output's answers are the log's.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "log/EventLog.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::NameOf;

// What an output was given and what it answered, kept apart from the output
// so that it outlives the log's Close.
struct Handed {
  // One hand-over, copied out of the batch. The offsets in its free-text records count from the
  // start of this Take's own text, not from the text of all takes together.
  struct Take {
    std::vector<LogRecord> records;
    std::string text;
    bool endsTick;
  };
  std::vector<Take> takes;
  std::vector<bool> answers;  // for the coming tick ends, true once they run out
  bool closed = false;
  bool closeAnswer = true;
  // What the output claims to hold still; the log's PendingBytes adds it to its own count.
  std::size_t pending = 0;
  // Joins the takes in the order they came, so a test can check the records without knowing where
  // the chunks were cut. Text offsets lose their meaning here, as each take has its own text.
  std::vector<LogRecord> Records() const {
    std::vector<LogRecord> all;
    for (const Take& t : takes) all.insert(all.end(), t.records.begin(), t.records.end());
    return all;
  }
};

class RecordingOutput : public LogOutput {
 public:
  // Keeps only a reference, so a test declares its Handed before the EventLog: locals die in
  // reverse order, and the log's destructor still calls Close, which writes here.
  explicit RecordingOutput(Handed& handed) : handed_(handed) {}
  bool Take(LogBatch& batch, bool endsTick) override {
    // The inner braces build the vector from a pointer range, copying the records. This has to
    // come before Clear, which empties the batch for the log to fill again.
    handed_.takes.push_back({{batch.records.get(), batch.records.get() + batch.count}, batch.text, endsTick});
    batch.Clear();
    // A chunk in mid-tick goes through without using up an answer and leaves the error as it was,
    // so the answers match the Flush calls one to one.
    if (!endsTick) return true;
    bool answer = true;
    if (!handed_.answers.empty()) {
      answer = handed_.answers.front();
      handed_.answers.erase(handed_.answers.begin());
    }
    // A tick that goes well clears the error of the one before, and LastError is expected to
    // follow.
    error_ = answer ? "" : "event log test.log: No space left on device";
    return answer;
  }
  bool Close() override {
    // Noted before the answer is chosen, so a Close that fails still counts as closed.
    handed_.closed = true;
    if (!handed_.closeAnswer) error_ = "event log test.log: closed badly";
    return handed_.closeAnswer;
  }
  const std::string& Error() const override { return error_; }
  std::size_t PendingBytes() override { return handed_.pending; }

 private:
  Handed& handed_;
  std::string error_;
};

// The log owns the output and destroys it; the Handed stays with the test and can be read
// afterwards.
std::unique_ptr<LogOutput> To(Handed& handed) { return std::make_unique<RecordingOutput>(handed); }

// Each typed call: the records it makes and the lines it counts.
struct CallCase {
  const char* label;
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  void (*call)(EventLog&, const StateName&, const StateName&);
  std::vector<uint8_t> kinds;
  // Not the number of records: SiegeBegins makes two records but four lines, three for the opening
  // and one for the fortress level.
  int lines;
  int32_t x, y;  // of the first record
};

// GoogleTest finds this by argument-dependent lookup and shows the label in place of the row's raw
// bytes.
void PrintTo(const CallCase& row, std::ostream* os) { *os << row.label; }

// The numbers differ within a call, so swapped arguments show. SiegeBegins(a, b, 100, 90, 2) puts
// 100 and 90 in its first record and the level 2 in the second; a call without numbers must leave
// x and y at 0.
const CallCase kCalls[] = {
    {"OccupiedCapital", [](EventLog& l, const StateName& a, const StateName& b) { l.OccupiedCapital(a, b, 3, 4); },
     {LogRecord::kOccupiedCapital}, 1, 3, 4},
    {"OccupiedCity", [](EventLog& l, const StateName& a, const StateName& b) { l.OccupiedCity(a, b, 5, 6); },
     {LogRecord::kOccupiedCity}, 1, 5, 6},
    {"SiegeBegins", [](EventLog& l, const StateName& a, const StateName& b) { l.SiegeBegins(a, b, 100, 90, 2); },
     {LogRecord::kSiegeBegins, LogRecord::kFortressLevel}, 4, 100, 90},
    {"FieldBattleBegins",
     [](EventLog& l, const StateName& a, const StateName& b) { l.FieldBattleBegins(a, b, 70, 80); },
     {LogRecord::kFieldBattleBegins}, 3, 70, 80},
    {"Kills", [](EventLog& l, const StateName& a, const StateName& b) { l.Kills(a, 9, b, 8); },
     {LogRecord::kKills}, 2, 9, 8},
    {"SiegeFailed", [](EventLog& l, const StateName& a, const StateName& b) { l.SiegeFailed(a, b); },
     {LogRecord::kSiegeFailed}, 1, 0, 0},
    {"TookCapital", [](EventLog& l, const StateName& a, const StateName& b) { l.TookCapital(a, b, 7, 8); },
     {LogRecord::kTookCapital}, 1, 7, 8},
    {"TookCity", [](EventLog& l, const StateName& a, const StateName&) { l.TookCity(a, 9, 10); },
     {LogRecord::kTookCity}, 1, 9, 10},
    {"BattleLost", [](EventLog& l, const StateName& a, const StateName& b) { l.BattleLost(a, b); },
     {LogRecord::kBattleLost}, 1, 0, 0},
    {"FellCapital", [](EventLog& l, const StateName& a, const StateName& b) { l.FellCapital(a, b, 11, 12); },
     {LogRecord::kFellCapital}, 1, 11, 12},
    {"FellCity", [](EventLog& l, const StateName& a, const StateName&) { l.FellCity(a, 13, 14); },
     {LogRecord::kFellCity}, 1, 13, 14},
    {"Revolt", [](EventLog& l, const StateName& a, const StateName& b) { l.Revolt(a, b, 15, 16); },
     {LogRecord::kRevolt}, 1, 15, 16},
    {"NewLeader", [](EventLog& l, const StateName& a, const StateName& b) { l.NewLeader(a, b); },
     {LogRecord::kNewLeader}, 1, 0, 0},
};

class RecordedCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(RecordedCalls, MakeTheirRecordsAndCountTheirLines) {
  const CallCase& row = GetParam();
  Handed handed;
  EventLog log;
  log.UseOutput(To(handed));
  const StateName a = NameOf("Ёж"), b = NameOf("Щит");
  row.call(log, a, b);
  EXPECT_EQ(log.LinesWritten(), static_cast<uint64_t>(row.lines));
  EXPECT_TRUE(handed.takes.empty()) << "nothing goes before Flush";
  ASSERT_TRUE(log.Flush());
  const std::vector<LogRecord> records = handed.Records();
  // Stops the test on a mismatch, since the lines below index both lists.
  ASSERT_EQ(records.size(), row.kinds.size());
  for (std::size_t k = 0; k < records.size(); ++k) EXPECT_EQ(records[k].kind, row.kinds[k]) << k;
  EXPECT_EQ(records[0].a, a);
  // The two city calls take one name and give the place by its cell, so their second name must be
  // empty.
  const bool hasB = row.kinds[0] != LogRecord::kTookCity && row.kinds[0] != LogRecord::kFellCity;
  EXPECT_EQ(records[0].b, hasB ? b : StateName{});
  EXPECT_EQ(records[0].x, row.x);
  EXPECT_EQ(records[0].y, row.y);
  if (row.kinds.size() == 2) {
    EXPECT_EQ(records[1].x, 2) << "the fortress level";
  }
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RecordedCalls, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EventLog, FreeTextPiecesPointIntoTheBatchText) {
  Handed handed;
  EventLog log;
  log.UseOutput(To(handed));
  // Five pieces and the line end make six records but one line. Only "ab" and "cde" add to the
  // text, so "cde" starts at offset 2 with length 3; the empty piece still gets a record, of
  // length 0.
  log.Put("ab").Put(NameOf("Ая")).Put(int64_t{INT64_MIN}).Put("").Put("cde").EndLine();
  EXPECT_EQ(log.LinesWritten(), 1u);
  ASSERT_TRUE(log.Flush());
  ASSERT_EQ(handed.takes.size(), 1u);
  const Handed::Take& take = handed.takes[0];
  EXPECT_EQ(take.text, "abcde");
  ASSERT_EQ(take.records.size(), 6u);
  EXPECT_EQ(take.records[0].kind, LogRecord::kText);
  EXPECT_EQ(take.records[0].x, 0);
  EXPECT_EQ(take.records[0].y, 2);
  EXPECT_EQ(take.records[1].kind, LogRecord::kName);
  EXPECT_EQ(take.records[1].a, NameOf("Ая"));
  EXPECT_EQ(take.records[2].kind, LogRecord::kNumber);
  // The number is split, low half in x and high half in y. Without the cast to uint32_t a negative
  // x would be sign-extended and overwrite the high half. INT64_MIN has low half 0 and high half
  // 0x80000000.
  const uint64_t number = static_cast<uint64_t>(static_cast<uint32_t>(take.records[2].y)) << 32 |
                          static_cast<uint32_t>(take.records[2].x);
  EXPECT_EQ(static_cast<int64_t>(number), INT64_MIN);
  EXPECT_EQ(take.records[3].y, 0);
  EXPECT_EQ(take.records[4].x, 2);
  EXPECT_EQ(take.records[4].y, 3);
  EXPECT_EQ(take.records[5].kind, LogRecord::kEndLine);
}

// A long tick goes over in equal chunks as it is recorded, in order; only
// the last, handed over by Flush, ends the tick, and a tick without a line
// is handed over all the same.
TEST(EventLog, HandsTheLinesOverInChunksAndEndsEachTickWithFlush) {
  Handed handed;
  EventLog log;
  log.UseOutput(To(handed));
  constexpr int kLines = 10000;
  // Each call makes one record with its index in x, so a lost, doubled or reordered record shows
  // up below.
  for (int k = 0; k < kLines; ++k) log.TookCity(StateName{}, k, 0);
  ASSERT_GE(handed.takes.size(), 2u);
  // The chunk size is taken from the first hand-over, so the test holds for whatever size the log
  // uses.
  const std::size_t chunk = handed.takes[0].records.size();
  for (const Handed::Take& take : handed.takes) {
    EXPECT_FALSE(take.endsTick);
    EXPECT_EQ(take.records.size(), chunk);
  }
  // What no chunk has taken yet is still pending. With chunks of 4096 records, two takes would
  // leave 10000 - 8192 = 1808.
  EXPECT_EQ(log.PendingBytes(), (kLines - handed.takes.size() * chunk) * sizeof(LogRecord));
  ASSERT_TRUE(log.Flush());
  EXPECT_TRUE(handed.takes.back().endsTick);
  EXPECT_EQ(log.PendingBytes(), 0u);
  const std::vector<LogRecord> records = handed.Records();
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kLines));
  for (int k = 0; k < kLines; ++k) EXPECT_EQ(records[k].x, k);
  const std::size_t before = handed.takes.size();
  ASSERT_TRUE(log.Flush());
  ASSERT_EQ(handed.takes.size(), before + 1);
  EXPECT_TRUE(handed.takes.back().endsTick);
  EXPECT_TRUE(handed.takes.back().records.empty());
}

TEST(EventLog, AnswersAsTheOutputDoes) {
  Handed handed;
  handed.answers = {true, false, true};
  handed.pending = 7;
  EventLog log;
  log.UseOutput(To(handed));
  log.Put("x").EndLine();
  // Two records, the piece and the line end, plus the output's 7; the single byte of text is not
  // in the sum.
  EXPECT_EQ(log.PendingBytes(), 2 * sizeof(LogRecord) + 7);
  EXPECT_TRUE(log.Flush());
  EXPECT_TRUE(log.LastError().empty());
  EXPECT_FALSE(log.Flush());
  EXPECT_EQ(log.LastError(), "event log test.log: No space left on device");
  EXPECT_TRUE(log.Flush());
  EXPECT_TRUE(log.LastError().empty()) << "a Flush that went clears the error";
}

TEST(EventLog, CloseHandsOverTheRestAndClosesTheOutputOnce) {
  Handed handed;
  handed.closeAnswer = false;
  EventLog log;
  log.UseOutput(To(handed));
  log.Put("left").EndLine();
  EXPECT_FALSE(log.Close());
  EXPECT_EQ(log.LastError(), "event log test.log: closed badly");
  EXPECT_FALSE(log.IsOpen());
  ASSERT_EQ(handed.takes.size(), 1u);
  // Close is not a Flush: the rest goes over as a chunk that ends no tick.
  EXPECT_FALSE(handed.takes[0].endsTick);
  EXPECT_EQ(handed.takes[0].text, "left");
  EXPECT_TRUE(handed.closed);
  // Reset to catch a second call. The output would still answer false, so the true below also
  // shows that it was not asked again.
  handed.closed = false;
  EXPECT_TRUE(log.Close());
  EXPECT_FALSE(handed.closed);
}

TEST(EventLog, AnotherOutputClosesTheFirstAndTheDestructorTheLast) {
  Handed first, second;
  {
    EventLog log;
    log.UseOutput(To(first));
    log.Put("to the first").EndLine();
    // The pending line has to go to the first output before the change, or it would turn up in the
    // second.
    log.UseOutput(To(second));
    EXPECT_TRUE(first.closed);
    ASSERT_EQ(first.takes.size(), 1u);
    EXPECT_EQ(first.takes[0].text, "to the first");
    log.Put("to the second").EndLine();
  }
  EXPECT_TRUE(second.closed);
  ASSERT_EQ(second.takes.size(), 1u);
  EXPECT_EQ(second.takes[0].text, "to the second");
}

// A log that could not be prepared: the run goes on, its lines counted and dropped.
TEST(EventLog, WithoutAnOutputEveryFlushGoesAndNothingIsKept) {
  EventLog log;
  EXPECT_FALSE(log.IsOpen());
  // Two lines a call make the 20000 counted below, though no record is kept.
  for (int k = 0; k < 10000; ++k) log.Kills(StateName{}, k, StateName{}, k);
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(log.PendingBytes(), 0u);
  EXPECT_EQ(log.LinesWritten(), 20000u);
  log.Put("x").EndLine();
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(log.PendingBytes(), 0u);
}

}  // namespace
}  // namespace virmal
