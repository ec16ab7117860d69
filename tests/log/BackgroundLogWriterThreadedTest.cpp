// The headless run's writer: the thread makes the text of each chunk as it
// comes and writes the tick at its end; the Take that ends a tick answers
// for the tick before, always, whatever failed on the thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "log/BackgroundLogWriter.h"
#include "log/EventLog.h"
#include "log/FileSink.h"
#include "log/LogTestSupport.h"
#include "log/LogTexts.h"
#include "log/SyncLogWriter.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

namespace fs = std::filesystem;
using testing::AddLine;
using testing::Borrowed;
using testing::FaultRow;
using testing::FlakySink;
using testing::MemorySink;
using testing::Slurp;
using testing::TempDir;
using testing::ThrowingSink;

struct Ending {
  const char* label;
  int ticksAfterTheFaults;
};

void PrintTo(const Ending& ending, std::ostream* os) { *os << ending.label; }

class BackgroundLogFaults : public ::testing::TestWithParam<std::tuple<FaultRow, Ending>> {};

TEST_P(BackgroundLogFaults, NoLineIsLostAndEachFailedTickIsAnsweredOnceByTheNext) {
  const auto& [row, ending] = GetParam();
  std::string written;
  FlakySink flaky(written, row.failures, row.err, row.chunk, row.failAfter);
  BackgroundLogWriter writer(std::make_unique<Borrowed>(flaky), "disk/Srag.log");
  std::string expected;
  int line = 0;
  auto lines = [&](LogBatch& batch, int count) {
    for (int k = 0; k < count; ++k, ++line) {
      AddLine(batch, "line " + std::to_string(line));
      expected += "line " + std::to_string(line) + "\r\n";
    }
  };
  auto expectNamed = [&](const char* when) {
    EXPECT_NE(writer.Error().find("disk/Srag.log"), std::string::npos) << when << ": " << writer.Error();
    EXPECT_NE(writer.Error().find(std::strerror(row.err)), std::string::npos) << when << ": " << writer.Error();
  };
  int reported = 0;
  const int ticks = row.failures + ending.ticksAfterTheFaults;
  LogBatch batch;
  for (int tick = 0; tick < ticks; ++tick) {
    lines(batch, 3);
    EXPECT_TRUE(writer.Take(batch, false));
    lines(batch, 2);
    // The answer is the previous tick's: the first has none to give.
    const bool previousFailed = tick > 0 && tick - 1 < row.failures;
    const bool ok = writer.Take(batch, true);
    EXPECT_EQ(ok, !previousFailed) << "tick " << tick;
    if (!ok) {
      ++reported;
      expectNamed("take");
    }
  }
  lines(batch, 2);  // after the last tick's end, written by Close
  EXPECT_TRUE(writer.Take(batch, false));
  if (!writer.Close()) {
    ++reported;
    expectNamed("close");
  } else {
    EXPECT_TRUE(writer.Error().empty()) << writer.Error();
  }
  EXPECT_EQ(flaky.failed, row.failures);
  EXPECT_EQ(reported, row.failures) << "failed ticks answered by a Take or by Close";
  EXPECT_EQ(writer.PendingBytes(), 0u);
  EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, BackgroundLogFaults,
                         ::testing::Combine(::testing::ValuesIn(testing::kFaultRows),
                                            ::testing::Values(Ending{"ThenTicks", 3}, Ending{"ThenClose", 0})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).label;
                         });

TEST(BackgroundLogWriter, CloseWithASinkThatNeverWritesReportsAndKeepsTheBytes) {
  BackgroundLogWriter writer(std::make_unique<testing::DeadSink>(EIO), "dead.log");
  LogBatch batch;
  AddLine(batch, "first");
  EXPECT_TRUE(writer.Take(batch, true));  // nothing before it to answer for
  AddLine(batch, "second");
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_NE(writer.Error().find("dead.log"), std::string::npos) << writer.Error();
  AddLine(batch, "third");
  EXPECT_TRUE(writer.Take(batch, false));
  EXPECT_FALSE(writer.Close());
  EXPECT_NE(writer.Error().find("dead.log"), std::string::npos) << writer.Error();
  EXPECT_NE(writer.Error().find(std::strerror(EIO)), std::string::npos) << writer.Error();
  EXPECT_EQ(writer.PendingBytes(), std::string("first\r\nsecond\r\nthird\r\n").size());
}

int ThreadsOfThisProcess() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.is_directory();
  return n;
}

// Takes a while to prepare, as a long old log takes to empty, and refuses
// its first write; notes which threads prepared and wrote.
class SlowToPrepareSink : public LogSink {
 public:
  struct Seen {
    int threadsWhilePreparing = 0;
    std::thread::id preparer;
    bool writtenElsewhere = false;
    bool writtenTooEarly = false;
  };
  SlowToPrepareSink(std::string& out, Seen& seen) : out_(out), seen_(seen) {}
  bool NeedsPreparing() const override { return true; }
  void Prepare() override {
    seen_.preparer = std::this_thread::get_id();
    seen_.threadsWhilePreparing = ThreadsOfThisProcess();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    prepared_ = true;
  }
  long Write(const char* data, std::size_t size) override {
    if (!prepared_) seen_.writtenTooEarly = true;
    if (std::this_thread::get_id() != seen_.preparer) seen_.writtenElsewhere = true;
    if (calls_++ == 0) return -ENOSPC;
    out_.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
  Seen& seen_;
  bool prepared_ = false;  // the thread's own
  int calls_ = 0;
};

// The writer's one thread prepares the sink, starting no other, and then
// writes. Meanwhile the first ticks go on without waiting: their Takes
// answer nothing, however long the sink takes, and the next Take answers
// for them all; after that each Take answers for the tick before.
TEST(BackgroundLogWriter, WhileOneThreadPreparesTheSinkTheFirstTicksAreAnsweredTogether) {
  constexpr auto kFirst = static_cast<int>(BackgroundLogWriter::kTicksWhilePreparing);
  std::string written;
  SlowToPrepareSink::Seen seen;
  const int threadsBefore = ThreadsOfThisProcess();
  std::string expected;
  {
    BackgroundLogWriter writer(std::make_unique<SlowToPrepareSink>(written, seen), "slow.log");
    LogBatch batch;
    for (int tick = 1; tick <= kFirst + 3; ++tick) {
      const std::string line = "tick " + std::to_string(tick);
      AddLine(batch, line);
      expected += line + "\r\n";
      // The first tick's write fails; the first Take after the first ticks says so.
      const bool ok = writer.Take(batch, true);
      EXPECT_EQ(ok, tick != kFirst + 1) << "tick " << tick;
      if (!ok) {
        EXPECT_NE(writer.Error().find(std::strerror(ENOSPC)), std::string::npos) << writer.Error();
      }
    }
    EXPECT_TRUE(writer.Close()) << writer.Error();
  }
  EXPECT_EQ(seen.threadsWhilePreparing, threadsBefore + 1);
  EXPECT_NE(seen.preparer, std::this_thread::get_id());
  EXPECT_FALSE(seen.writtenElsewhere);
  EXPECT_FALSE(seen.writtenTooEarly);
  EXPECT_EQ(written, expected);
}

// A run shorter than the first ticks: Close answers for them.
TEST(BackgroundLogWriter, CloseAnswersForTheFirstTicksOfAShortRun) {
  std::string written;
  SlowToPrepareSink::Seen seen;
  BackgroundLogWriter writer(std::make_unique<SlowToPrepareSink>(written, seen), "slow.log");
  LogBatch batch;
  for (const char* line : {"one", "two"}) {
    AddLine(batch, line);
    EXPECT_TRUE(writer.Take(batch, true));
  }
  EXPECT_FALSE(writer.Close());
  EXPECT_NE(writer.Error().find("slow.log"), std::string::npos) << writer.Error();
  EXPECT_EQ(written, "one\r\ntwo\r\n") << "the second tick's write took the first tick's lines too";
}

TEST(BackgroundLogWriter, PendingBytesWaitsForTheThread) {
  std::string written;
  BackgroundLogWriter writer(std::make_unique<MemorySink>(written), "memory");
  EXPECT_EQ(writer.PendingBytes(), 0u);
  LogBatch batch;
  AddLine(batch, "abc");
  EXPECT_TRUE(writer.Take(batch, false));
  EXPECT_EQ(writer.PendingBytes(), 5u) << "made into text, not written";
  EXPECT_TRUE(writer.Take(batch, true));
  // Once the thread has written the tick nothing is pending.
  EXPECT_EQ(writer.PendingBytes(), 0u);
  EXPECT_EQ(written, "abc\r\n");
  AddLine(batch, "de");
  EXPECT_TRUE(writer.Take(batch, false));
  EXPECT_EQ(writer.PendingBytes(), 4u);
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(written, "abc\r\nde\r\n");
  EXPECT_EQ(writer.PendingBytes(), 0u);
}

TEST(BackgroundLogWriter, PendingBytesCountsWhatTheThreadCouldNotWrite) {
  std::string written;
  BackgroundLogWriter writer(std::make_unique<FlakySink>(written, 1, ENOSPC, SIZE_MAX, 4), "Srag.log");
  LogBatch batch;
  AddLine(batch, "0123456789");
  EXPECT_TRUE(writer.Take(batch, true));
  // Four bytes went before the fault; the other eight wait.
  EXPECT_EQ(writer.PendingBytes(), 8u);
  EXPECT_EQ(written, "0123");
  AddLine(batch, "x");
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_EQ(writer.PendingBytes(), 0u);
  EXPECT_EQ(written, "0123456789\r\nx\r\n");
  EXPECT_TRUE(writer.Close());
}

TEST(BackgroundLogWriter, TicksLargerThanTheBufferKeepTheirOrder) {
  // Ticks of several megabytes, more than the buffer first holds, in chunks
  // as the recorder hands them over, with a fault in the middle so that a
  // tick is left behind to go first.
  std::string written;
  BackgroundLogWriter writer(std::make_unique<FlakySink>(written, 1, ENOSPC, SIZE_MAX, 3000000), "Srag.log");
  std::string expected;
  int failed = 0;
  LogBatch batch;
  for (int tick = 0; tick < 4; ++tick) {
    for (int k = 0; k < 300000; ++k) {
      const std::string line =
          std::string(texts::kStrengthOf.View()) + std::to_string(tick) + " " + std::to_string(k);
      AddLine(batch, line);
      expected += line + "\r\n";
      if (batch.count >= 4096) {
        EXPECT_TRUE(writer.Take(batch, false));
      }
    }
    failed += !writer.Take(batch, true);
  }
  EXPECT_TRUE(writer.Close()) << writer.Error();
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

// Slow on its first write, which then takes only a few bytes and fails: the
// next lines reach the thread while it is still busy.
class SlowFirstWriteSink : public LogSink {
 public:
  explicit SlowFirstWriteSink(std::string& out) : out_(out) {}
  long Write(const char* data, std::size_t size) override {
    if (calls_++ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      out_.append(data, 3);
      return 3;
    }
    if (calls_ == 2) return -ENOSPC;
    out_.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
  int calls_ = 0;
};

TEST(BackgroundLogWriter, LinesTakenWhileTheThreadIsBusyGoAfterItsLeftovers) {
  std::string written;
  BackgroundLogWriter writer(std::make_unique<SlowFirstWriteSink>(written), "slow.log");
  LogBatch batch;
  AddLine(batch, "first tick");
  EXPECT_TRUE(writer.Take(batch, true));
  AddLine(batch, "second tick");
  EXPECT_FALSE(writer.Take(batch, true)) << "the first tick broke off";
  EXPECT_NE(writer.Error().find("slow.log"), std::string::npos) << writer.Error();
  AddLine(batch, "third tick");
  EXPECT_TRUE(writer.Take(batch, false));
  EXPECT_TRUE(writer.Close()) << writer.Error();
  EXPECT_EQ(written, "first tick\r\nsecond tick\r\nthird tick\r\n");
}

// Running out of memory on the log's thread, while it makes a tick's text,
// is that tick's failed write: answered by the next Take with ENOMEM and the
// file's name, never a terminate, and no line is lost.
TEST(BackgroundLogWriter, OutOfMemoryOnTheThreadIsAFailedWriteAnsweredByTheNextTake) {
  testing::FormatterLog calls;
  std::string written;
  // Calls 2 and 3 fail: the second tick's first chunk, and again with its last.
  BackgroundLogWriter writer(std::make_unique<MemorySink>(written), "Srag.log",
                             testing::MakeFailingFormatter(calls, [](int call) { return call == 1 || call == 2; }));
  LogBatch batch;
  AddLine(batch, "tick 1");
  EXPECT_TRUE(writer.Take(batch, true));
  AddLine(batch, "tick 2a");
  EXPECT_TRUE(writer.Take(batch, false));
  AddLine(batch, "tick 2b");
  EXPECT_TRUE(writer.Take(batch, true)) << "tick 1 went";
  AddLine(batch, "tick 3");
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_NE(writer.Error().find("Srag.log"), std::string::npos) << writer.Error();
  EXPECT_NE(writer.Error().find(std::strerror(ENOMEM)), std::string::npos) << writer.Error();
  AddLine(batch, "tick 4");
  EXPECT_TRUE(writer.Take(batch, true)) << "tick 3 went, and tick 2 with it";
  EXPECT_TRUE(writer.Close()) << writer.Error();
  EXPECT_EQ(written, "tick 1\r\ntick 2a\r\ntick 2b\r\ntick 3\r\ntick 4\r\nend.");
  EXPECT_EQ(calls.tickEnds, 4);
}

TEST(BackgroundLogWriter, MemoryThatNeverComesBackIsReportedByCloseAndKeepsTheRecords) {
  testing::FormatterLog calls;
  std::string written;
  BackgroundLogWriter writer(std::make_unique<MemorySink>(written), "Srag.log",
                             testing::MakeFailingFormatter(calls, [](int call) { return call >= 1; }));
  LogBatch batch;
  AddLine(batch, "kept");
  EXPECT_TRUE(writer.Take(batch, true));
  AddLine(batch, "never made");
  EXPECT_TRUE(writer.Take(batch, true));
  EXPECT_FALSE(writer.Close());
  EXPECT_NE(writer.Error().find(std::strerror(ENOMEM)), std::string::npos) << writer.Error();
  EXPECT_EQ(written, "kept\r\nend.");
  EXPECT_EQ(writer.PendingBytes(), 2 * sizeof(LogRecord));
}

TEST(BackgroundLogWriter, ASinkThatThrowsOnTheThreadIsAFailedWrite) {
  BackgroundLogWriter writer(
      std::make_unique<ThrowingSink>(std::make_exception_ptr(std::runtime_error("compressor broke"))), "compressed.log");
  LogBatch batch;
  AddLine(batch, "x");
  EXPECT_TRUE(writer.Take(batch, true));
  EXPECT_FALSE(writer.Take(batch, true));
  EXPECT_NE(writer.Error().find(std::strerror(EIO)), std::string::npos) << writer.Error();
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(writer.PendingBytes(), 3u);
}

TEST(BackgroundLogWriter, TheFormatterHearsOfEveryTicksEnd) {
  testing::FormatterLog calls;
  std::string written;
  {
    BackgroundLogWriter writer(std::make_unique<MemorySink>(written), "Srag.log",
                               testing::MakeFailingFormatter(calls, [](int) { return false; }));
    LogBatch batch;
    for (int tick = 0; tick < 4; ++tick) EXPECT_TRUE(writer.Take(batch, true));
  }
  EXPECT_EQ(calls.tickEnds, 4);
  EXPECT_EQ(calls.finishes, 1);
  EXPECT_EQ(written, "end.");
}

// A headless run's log end to end, over the long log of an earlier run.
TEST(BackgroundLogWriter, TheHeadlessLogEmptiesTheOldOneAndWritesWholeTicks) {
  const struct {
    const char* label;
    bool lines;
  } rows[] = {{"lines", true}, {"no line", false}};
  for (const auto& row : rows) {
    TempDir dir;
    const fs::path path = dir.Path() / "Srag.log";
    std::ofstream(path, std::ios::binary) << "an earlier run, longer than the new one\r\n";
    std::string error;
    auto file = FileSink::Open(path.string(), FileSink::kEmptyBeforeFirstWrite, error);
    ASSERT_TRUE(file) << error;
    EventLog log;
    log.UseOutput(std::make_unique<BackgroundLogWriter>(std::move(file), path.string()));
    std::string expected;
    if (row.lines) {
      for (int k = 0; k < 10000; ++k) {
        log.Put("line ").Put(int64_t{k}).EndLine();
        expected += "line " + std::to_string(k) + "\r\n";
      }
      EXPECT_GT(log.PendingBytes(), 0u);
    }
    EXPECT_EQ(Slurp(path).find("line "), std::string::npos) << row.label << ": nothing before the tick's end";
    ASSERT_TRUE(log.Flush()) << row.label << ": " << log.LastError();
    // Once the pending bytes are counted, the thread has written the tick.
    EXPECT_EQ(log.PendingBytes(), 0u) << row.label;
    EXPECT_TRUE(Slurp(path) == expected) << row.label;
    log.Put("tail").EndLine();
    EXPECT_EQ(log.PendingBytes(), 2 * sizeof(LogRecord));
    EXPECT_EQ(fs::file_size(path), expected.size()) << row.label;
    ASSERT_TRUE(log.Close()) << row.label << ": " << log.LastError();
    EXPECT_TRUE(Slurp(path) == expected + "tail\r\n") << row.label;
  }
  std::string error;
  auto device = FileSink::Open("/dev/null", FileSink::kEmptyBeforeFirstWrite, error);
  ASSERT_TRUE(device) << error;
  EventLog log;
  log.UseOutput(std::make_unique<BackgroundLogWriter>(std::move(device), "/dev/null"));
  log.Put("gone").EndLine();
  EXPECT_TRUE(log.Flush());
  EXPECT_TRUE(log.Close()) << log.LastError();
}

TEST(BackgroundLogWriter, AnotherOutputGetsTheLinesOnlyOnceTheThreadHasWrittenItsOwn) {
  std::string first, second;
  EventLog log;
  log.UseOutput(std::make_unique<BackgroundLogWriter>(std::make_unique<MemorySink>(first), "first"));
  log.Put("to the first").EndLine();
  EXPECT_TRUE(log.Flush());
  log.Put("also to the first").EndLine();
  log.UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<FlakySink>(second, 1, EIO), "second"));
  EXPECT_EQ(first, "to the first\r\nalso to the first\r\n");
  log.Put("to the second").EndLine();
  EXPECT_FALSE(log.Flush());
  EXPECT_NE(log.LastError().find("second"), std::string::npos) << log.LastError();
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(second, "to the second\r\n");
}

}  // namespace
}  // namespace virmal
