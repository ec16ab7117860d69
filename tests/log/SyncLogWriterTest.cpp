// The window's writer: each tick written in the Take that ends it and
// answered there; what a failed write leaves goes first the next time.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "log/LogTexts.h"
#include "log/SyncLogWriter.h"
#include "log/LogTestSupport.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::AddLine;
using testing::DeadSink;
using testing::FaultRow;
using testing::FlakySink;
using testing::MemorySink;
using testing::ThrowingSink;

class SyncLogFaults : public ::testing::TestWithParam<FaultRow> {};

// A tick's five lines go in as one batch, and a failed tick's bytes must come out ahead of the
// next tick's. In BreaksOffMidLine tick 0 makes 5 * 8 = 40 bytes; the sink takes 13 and then
// fails, leaving 27. Tick 1 fails at once, and tick 2 must resume at byte 13, in the middle of a
// line.
TEST_P(SyncLogFaults, NoLineIsLostAndEachFailedTickIsAnsweredAtOnce) {
  const FaultRow& row = GetParam();
  // The sink keeps a reference to this string, so it must be declared before the writer and
  // outlive it.
  std::string written;
  SyncLogWriter writer(std::make_unique<FlakySink>(written, row.failures, row.err, row.chunk, row.failAfter),
                       "disk/Srag.log");
  std::string expected;
  int line = 0;
  int failed = 0;
  // Three ticks beyond the failures: the first clears what is left over, the others show that the
  // writer is back to normal.
  for (int tick = 0; tick < row.failures + 3; ++tick) {
    LogBatch batch;
    for (int k = 0; k < 5; ++k, ++line) {
      AddLine(batch, "line " + std::to_string(line));
      expected += "line " + std::to_string(line) + "\r\n";
    }
    const bool ok = writer.Take(batch, true);
    // Empty even after a failure, because the writer has taken the lines over. A caller that
    // handed them in again would log them twice.
    EXPECT_EQ(batch.count, 0u);
    EXPECT_EQ(ok, tick >= row.failures) << "tick " << tick;
    if (!ok) {
      ++failed;
      EXPECT_NE(writer.Error().find("disk/Srag.log"), std::string::npos) << writer.Error();
      EXPECT_NE(writer.Error().find(std::strerror(row.err)), std::string::npos) << writer.Error();
      EXPECT_GT(writer.PendingBytes(), 0u);
    } else {
      // A success clears the message of an earlier failure.
      EXPECT_TRUE(writer.Error().empty()) << writer.Error();
    }
  }
  EXPECT_EQ(failed, row.failures);
  EXPECT_EQ(writer.PendingBytes(), 0u);
  // Compares the whole output, so bytes repeated or skipped after a partial write show up as well
  // as lost lines.
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(writer.Close());
}

INSTANTIATE_TEST_SUITE_P(Rows, SyncLogFaults, ::testing::ValuesIn(testing::kFaultRows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SyncLogWriter, ChunksWaitForTheTicksEnd) {
  std::string written;
  SyncLogWriter writer(std::make_unique<MemorySink>(written), "memory");
  LogBatch chunk;
  AddLine(chunk, "one");
  EXPECT_TRUE(writer.Take(chunk, false));
  EXPECT_EQ(chunk.count, 0u);
  // The text has to go along with the records: AddLine takes a record's offset from the current
  // size of the text.
  EXPECT_TRUE(chunk.text.empty());
  // "one" and its CR LF: 3 + 2 bytes.
  EXPECT_EQ(writer.PendingBytes(), 5u) << "made into text, not written";
  EXPECT_TRUE(written.empty());
  LogBatch last;
  AddLine(last, "two");
  EXPECT_TRUE(writer.Take(last, true));
  EXPECT_EQ(written, "one\r\ntwo\r\n");
  EXPECT_EQ(writer.PendingBytes(), 0u);
}

// Of the sink's two failures the tick uses the first and Close the second. Close does not try
// again after its failure, or the third write would have succeeded.
TEST(SyncLogWriter, CloseWritesWhatIsLeftAndReportsWhatCouldNotBeWritten) {
  std::string written;
  SyncLogWriter writer(std::make_unique<FlakySink>(written, 2, ENOSPC), "Srag.log");
  LogBatch batch;
  AddLine(batch, "kept");
  EXPECT_FALSE(writer.Take(batch, true));
  AddLine(batch, "lost at close");
  // True although bytes of the failed tick are still waiting: a chunk that does not end the tick
  // attempts no write, which also leaves the second failure for Close.
  EXPECT_TRUE(writer.Take(batch, false));
  EXPECT_FALSE(writer.Close());
  EXPECT_NE(writer.Error().find(std::strerror(ENOSPC)), std::string::npos) << writer.Error();
  // 6 + 15 = 21 bytes: the failed tick's line and the chunk's, both still counted after Close.
  EXPECT_EQ(writer.PendingBytes(), std::string("kept\r\nlost at close\r\n").size());
  // Closed: it takes nothing more.
  AddLine(batch, "late");
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_EQ(batch.count, 0u);
  // The sink has no failures left and would accept a write by now, so an empty string shows that
  // the late Take never reached it.
  EXPECT_TRUE(written.empty());
}

// The single failure is spent on the tick, so Close finds a working sink and must write the failed
// tick's line before the later chunk's.
TEST(SyncLogWriter, CloseAfterAFailedTickWritesItAll) {
  std::string written;
  SyncLogWriter writer(std::make_unique<FlakySink>(written, 1, ENOSPC), "Srag.log");
  LogBatch batch;
  AddLine(batch, "first");
  EXPECT_FALSE(writer.Take(batch, true));
  AddLine(batch, "rest");
  EXPECT_TRUE(writer.Take(batch, false));
  EXPECT_TRUE(writer.Close()) << writer.Error();
  EXPECT_EQ(written, "first\r\nrest\r\n");
}

// Zero bytes accepted is neither progress nor an error code. A writer that simply looped until its
// buffer was empty would never return, so it has to stop and report EIO.
TEST(SyncLogWriter, ASinkThatWritesNothingIsAFailure) {
  class StuckSink : public LogSink {
   public:
    long Write(const char*, std::size_t) override { return 0; }
  };
  SyncLogWriter writer(std::make_unique<StuckSink>(), "stuck.log");
  LogBatch batch;
  AddLine(batch, "x");
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_NE(writer.Error().find("stuck.log"), std::string::npos) << writer.Error();
  EXPECT_NE(writer.Error().find(std::strerror(EIO)), std::string::npos) << writer.Error();
  EXPECT_EQ(writer.PendingBytes(), 3u);
}

// The exception must not leave Take: std::bad_alloc becomes a false answer with ENOMEM, and the 3
// bytes of "x\r\n" stay pending.
TEST(SyncLogWriter, ASinkThatThrowsIsAFailedWrite) {
  SyncLogWriter writer(std::make_unique<ThrowingSink>(std::make_exception_ptr(std::bad_alloc())), "compressed.log");
  LogBatch batch;
  AddLine(batch, "x");
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_NE(writer.Error().find(std::strerror(ENOMEM)), std::string::npos) << writer.Error();
  EXPECT_EQ(writer.PendingBytes(), 3u);
}

// Some file systems report a failed write only when the file is closed, so Close can fail after
// every Take has succeeded.
TEST(SyncLogWriter, ASinkThatFailsToCloseIsReported) {
  class BadCloseSink : public testing::MemorySink {
   public:
    using MemorySink::MemorySink;
    // A positive error code, where Write returns the negated one.
    int Close() override { return EIO; }
  };
  std::string written;
  SyncLogWriter writer(std::make_unique<BadCloseSink>(written), "nfs.log");
  LogBatch batch;
  AddLine(batch, "x");
  EXPECT_TRUE(writer.Take(batch, true));
  EXPECT_FALSE(writer.Close());
  EXPECT_NE(writer.Error().find("nfs.log"), std::string::npos) << writer.Error();
  EXPECT_EQ(written, "x\r\n");
}

TEST(SyncLogWriter, ALargeTickFailingOnceIsWrittenInFewCalls) {
  // More than a busy tick's worth of lines while the disk is full: written
  // out in big pieces, retried with the next tick rather than on every line.
  std::string written;
  auto sink = std::make_unique<FlakySink>(written, 1, ENOSPC);
  // Taken before the move, to read the call count later. It stays valid as long as the writer that
  // owns the sink.
  FlakySink* raw = sink.get();
  SyncLogWriter writer(std::move(sink), "Srag.log");
  std::string expected;
  LogBatch batch;
  for (int k = 0; k < 60000; ++k) {
    const std::string line = std::string(texts::kStrengthOf.View()) + std::to_string(k);
    AddLine(batch, line);
    expected += line + "\r\n";
  }
  EXPECT_FALSE(writer.Take(batch, true));
  // The first Take emptied the batch, so this tick brings no new lines and only retries the old
  // ones.
  EXPECT_TRUE(writer.Take(batch, true)) << writer.Error();
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of text.
  EXPECT_TRUE(written == expected) << written.size() << " of " << expected.size() << " bytes";
  // Writing line by line would take at least 60000 calls. The limit leaves the size of the pieces
  // open.
  EXPECT_LT(raw->calls, 10);
}

// Running out of memory while making the text is a failed write like any
// other: the tick is answered with ENOMEM, and its lines wait, in order, for
// the next attempt.
TEST(SyncLogWriter, OutOfMemoryWhileFormattingIsAFailedWriteAndLosesNoLine) {
  testing::FormatterLog calls;
  std::string written;
  // The second and third calls fail: the second tick's first chunk, twice.
  SyncLogWriter writer(std::make_unique<MemorySink>(written), "Srag.log",
                       testing::MakeFailingFormatter(calls, [](int call) { return call == 1 || call == 2; }));
  LogBatch batch;
  AddLine(batch, "tick 1");
  EXPECT_TRUE(writer.Take(batch, true));
  AddLine(batch, "tick 2a");
  EXPECT_TRUE(writer.Take(batch, false)) << "a chunk is not answered";
  AddLine(batch, "tick 2b");
  // The writer must go back to 2a before it makes text of 2b, to keep the order. That repeat is
  // call 2, which throws as well.
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_NE(writer.Error().find("Srag.log"), std::string::npos) << writer.Error();
  EXPECT_NE(writer.Error().find(std::strerror(ENOMEM)), std::string::npos) << writer.Error();
  EXPECT_EQ(written, "tick 1\r\n") << "nothing of the failed tick, not even its made text";
  AddLine(batch, "tick 3");
  EXPECT_TRUE(writer.Take(batch, true)) << writer.Error();
  // FailingFormatter appends its text before it throws, so the writer has to drop what a failed
  // call added; otherwise 2a would appear more than once.
  EXPECT_EQ(written, "tick 1\r\ntick 2a\r\ntick 2b\r\ntick 3\r\n");
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(written, "tick 1\r\ntick 2a\r\ntick 2b\r\ntick 3\r\nend.");
  // One for each tick: a call that throws does not count its end, and the end of tick 2 arrives
  // with the retry during tick 3.
  EXPECT_EQ(calls.tickEnds, 3);
  EXPECT_EQ(calls.finishes, 1);
}

// A tick's end reaches the formatter even when the tick has no line, as a
// formatter that counts ticks needs.
TEST(SyncLogWriter, TheFormatterHearsOfEveryTicksEnd) {
  testing::FormatterLog calls;
  std::string written;
  SyncLogWriter writer(std::make_unique<MemorySink>(written), "Srag.log",
                       testing::MakeFailingFormatter(calls, [](int) { return false; }));
  LogBatch batch;
  for (int tick = 0; tick < 4; ++tick) EXPECT_TRUE(writer.Take(batch, true));
  EXPECT_EQ(calls.tickEnds, 4);
  // Ticks without lines make no text, and "end." is missing because Finish has not been called
  // yet.
  EXPECT_TRUE(written.empty());
}

TEST(SyncLogWriter, ASinkThatNeverWritesKeepsTheBytes) {
  SyncLogWriter writer(std::make_unique<DeadSink>(EIO), "dead.log");
  LogBatch batch;
  for (const char* line : {"first", "second"}) {
    AddLine(batch, line);
    EXPECT_FALSE(writer.Take(batch, true));
  }
  EXPECT_FALSE(writer.Close());
  // 7 + 8 = 15 bytes: neither the two failed ticks nor the failed Close drops anything.
  EXPECT_EQ(writer.PendingBytes(), std::string("first\r\nsecond\r\n").size());
}

}  // namespace
}  // namespace virmal
