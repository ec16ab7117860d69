// The event log's bytes: CP1251 template texts, CR LF line ends, names and
// integers as they are; its buffering; and what happens when writes fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "log/EventLog.h"
#include "log/LogTexts.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Hex;
using testing::Slurp;

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("virmal-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The texts as `iconv -f utf-8 -t cp1251` gives them.
struct TextRow {
  const char* label;
  std::string_view bytes;
  const char* hex;
};

const TextRow kTexts[] = {
    {"kOccupyOpen", texts::kOccupyOpen.View(), "212121c2eee9f1eae020"},
    {"kOccupyCapital", texts::kOccupyCapital.View(), "20ede0efe0ebe820ede020f1f2eeebe8f6f320"},
    {"kOccupyCapitalTail", texts::kOccupyCapitalTail.View(), "20e820e7e0f5e2e0f2e8ebe820e5b820f22eea2e20eef2f2f3e4e020e2f1e520f3f8ebe820e2eee5e2e0f2fc212121"},
    {"kOccupyCity", texts::kOccupyCity.View(), "20ede0efe0ebe820ede020e3eef0eee420"},
    {"kOccupyCityTook", texts::kOccupyCityTook.View(), "20e820e7e0f5e2e0f2e8ebe820"},
    {"kOccupyCityTail", texts::kOccupyCityTail.View(), "20f22eea2e20eef2f2f3e4e020e2f1e520f3f8ebe820e2eee5e2e0f2fc212121"},
    {"kBattleOpen", texts::kBattleOpen.View(), "2d2d2d2d2d2d2d2d2d2d2dc2eee9f1eae020"},
    {"kAttacked", texts::kAttacked.View(), "20ede0efe0ebe820ede020e3eef0eee420"},
    {"kSiegeHolds", texts::kSiegeHolds.View(), "2c20edee20e3eef0eee420e4e5f0e6e8f220eee1eef0eeedf32d2d2d2d2d2d2d2d2d2d2d"},
    {"kFieldBut", texts::kFieldBut.View(), "2c20edee20"},
    {"kFieldSent", texts::kFieldSent.View(), "20e2fbf1ebe0eb20e2eee9f1eae020ede020e2f1f2f0e5f7f32d2d2d2d2d2d2d2d2d2d2d"},
    {"kStrengthOf", texts::kStrengthOf.View(), "c2eee8edeee220f320"},
    {"kDash", texts::kDash.View(), "202d20"},
    {"kFortressLevel", texts::kFortressLevel.View(), "c220e3eef0eee4e520eaf0e5efeef1f2fc20f3f0eee2edff202d20"},
    {"kKillsOpen", texts::kKillsOpen.View(), "c2eee9f1eae020"},
    {"kKilled", texts::kKilled.View(), "20f3e1e8ebe820"},
    {"kKilledTail", texts::kKilledTail.View(), "20f7e5ebeee2e5ea20"},
    {"kOutcomeOpen", texts::kOutcomeOpen.View(), "2b2b2b2b2b2b2b2b2b2b2bc2eee9f1eae020"},
    {"kOutcomeTail", texts::kOutcomeTail.View(), "202b2b2b2b2b2b2b2b2b2b2b"},
    {"kSiegeFailed", texts::kSiegeFailed.View(), "20ede520f1eceee3ebe820f1ebeeece8f2fc20f1eeeff0eef2e8e2ebe5ede8e520e3eef0eee4e020"},
    {"kTookCapital", texts::kTookCapital.View(), "20efeee1e5e4e8ebe820e820e2e7ffebe820f1f2eeebe8f6f320"},
    {"kTook", texts::kTook.View(), "20efeee1e5e4e8ebe820e820e2e7ffebe820"},
    {"kBattleLost", texts::kBattleLost.View(), "20eff0eee8e3f0e0ebe820f1f0e0e6e5ede8e520f120"},
    {"kFallOpen", texts::kFallOpen.View(), "5f5f5f5f5f5f5f5f5f5f5fc2eee9f1eae020"},
    {"kFallTail", texts::kFallTail.View(), "205f5f5f5f5f5f5f5f5f5f5f"},
    {"kRevoltOpen", texts::kRevoltOpen.View(), "2a2a2a2a2a2a2a2a2a2a2a20cde5e4eee2eeebfcedfbe520e6e8f2e5ebe820"},
    {"kRevoltFounded", texts::kRevoltFounded.View(), "20eef1edeee2e0ebe820f1e2eeb820e3eef12de2ee20"},
    {"kRevoltCapitalAt", texts::kRevoltCapitalAt.View(), "20f1ee20f1f2eeebe8f6e5e920e220"},
    {"kRevoltTail", texts::kRevoltTail.View(), "202a2a2a2a2a2a2a2a2a2a2a"},
    {"kLeaderOpen", texts::kLeaderOpen.View(), "3d3d3d3d3d3d3d3d3d3d3d20"},
    {"kLeaderBecomes", texts::kLeaderBecomes.View(), "20f1f2e0edeee2e8f2f1ff20f1e0ecfbec20e1eeebfcf8e8ec20e3eef1f3e4e0f0f1f2e2eeec2c20e2ece5f1f2ee20"},
    {"kLeaderTail", texts::kLeaderTail.View(), "21203d3d3d3d3d3d3d3d3d3d3d"},
    {"kStatusOpen", texts::kStatusOpen.View(), "5468652062696767657374206973203a20"},
    {"kStatusTail", texts::kStatusTail.View(), "2020202020202020202020"},
};

TEST(LogTexts, AreTheCp1251BytesOfTheRussianTemplates) {
  for (const TextRow& row : kTexts) EXPECT_EQ(Hex(row.bytes), row.hex) << row.label;
}

TEST(LogTexts, FixtureConversionAgreesWithIconv) {
  // The fixtures write expected lines in UTF-8; their conversion must give the same bytes.
  EXPECT_EQ(Hex(testing::Cp1251("=========== ")), "3d3d3d3d3d3d3d3d3d3d3d20");
  EXPECT_EQ(Hex(testing::Cp1251("Воинов у ")), "c2eee8edeee220f320");
  EXPECT_EQ(Hex(testing::Cp1251("её№")), "e5b8b9");
}

TEST(EventLog, LeaderLineComesOutByteForByte) {
  testing::MemoryLog memory;
  StateName first;
  first.size = 4;
  std::memcpy(first.bytes, "\xc0\xa6\xad\xbf", 4);
  memory.Log().Put(texts::kLeaderOpen.View()).Put(first).Put(texts::kLeaderBecomes.View()).Put(StateName{});
  memory.Log().Put(texts::kLeaderTail.View()).EndLine();
  EXPECT_EQ(Hex(memory.Text()),
            "3d3d3d3d3d3d3d3d3d3d3d20"
            "c0a6adbf"
            "20f1f2e0edeee2e8f2f1ff20f1e0ecfbec20e1eeebfcf8e8ec20e3eef1f3e4e0f0f1f2e2eeec2c20e2ece5f1f2ee20"
            "21203d3d3d3d3d3d3d3d3d3d3d"
            "0d0a");
}

TEST(EventLog, EveryLineEndsInCrLfAlsoTheLast) {
  testing::MemoryLog memory;
  memory.Log().Put("first").EndLine();
  memory.Log().EndLine();
  memory.Log().Put("last").EndLine();
  EXPECT_EQ(memory.Text(), std::string("first\r\n\r\nlast\r\n"));
  EXPECT_EQ(memory.Log().LinesWritten(), 3u);
}

TEST(EventLog, NamesAreWrittenUnchanged) {
  // Every byte a name can hold, the signs and soft hyphen of 166..191 included, and "GHOST".
  std::string expected;
  testing::MemoryLog memory;
  for (int first = 166; first <= 255; first += 4) {
    StateName name;
    name.size = 4;
    for (int k = 0; k < 4; ++k) name.bytes[k] = static_cast<char>(first + k > 255 ? 166 : first + k);
    memory.Log().Put(name).EndLine();
    expected.append(name.View()).append("\r\n");
  }
  memory.Log().Put(StateName::From("GHOST")).EndLine();
  expected += "GHOST\r\n";
  EXPECT_EQ(Hex(memory.Text()), Hex(expected));
}

TEST(EventLog, IntegersInDecimalWithMinus) {
  const struct {
    int64_t value;
    const char* text;
  } rows[] = {{0, "0"},
              {7, "7"},
              {-1, "-1"},
              {10, "10"},
              {-10, "-10"},
              {1234567890, "1234567890"},
              {INT32_MAX, "2147483647"},
              {INT32_MIN, "-2147483648"},
              {INT64_MAX, "9223372036854775807"},
              {INT64_MIN, "-9223372036854775808"}};
  for (const auto& row : rows) {
    testing::MemoryLog memory;
    memory.Log().Put("x").Put(row.value).Put("y").EndLine();
    EXPECT_EQ(memory.Text(), std::string("x") + row.text + "y\r\n") << row.text;
  }
}

// The passes' lines carry 32-bit numbers, made apart from free text's.
TEST(EventLog, LineNumbersInDecimalWithMinusAtEveryLength) {
  std::vector<int32_t> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (const int64_t v : {power - 1, power, power + 1, 2 * power, 9 * power}) {
      if (v > INT32_MAX) continue;
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  const StateName name = StateName::From("AB");
  testing::MemoryLog memory;
  std::string expected;
  for (const int32_t v : values) {
    memory.Log().Kills(name, v, name, 0);
    const auto negated = static_cast<int32_t>(0u - static_cast<uint32_t>(v));  // INT32_MIN stays
    memory.Log().TookCity(name, v, negated);
    const std::string text = std::to_string(v);
    expected.append(texts::kKillsOpen.View()).append("AB").append(texts::kKilled.View()).append(text);
    expected.append(texts::kKilledTail.View()).append("\r\n");
    expected.append(texts::kKillsOpen.View()).append("AB").append(texts::kKilled.View()).append("0");
    expected.append(texts::kKilledTail.View()).append("\r\n");
    expected.append(texts::kOutcomeOpen.View()).append("AB").append(texts::kTook.View()).append(text);
    expected.append(" ").append(std::to_string(negated)).append(texts::kOutcomeTail.View()).append("\r\n");
  }
  EXPECT_EQ(memory.Text(), expected);
}

// In the background the lines of a tick reach the log's thread in chunks
// while the tick runs; still nothing is written before Flush.
TEST(EventLogFile, NothingReachesTheFileBeforeFlush) {
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "foreground");
    TempDir dir;
    const fs::path path = dir.Path() / "Srag.log";
    EventLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path.string(), error)) << error;
    if (background) log.WriteInBackground();
    std::string expected;
    // Half a megabyte of lines: buffered, not written per line.
    for (int k = 0; k < 10000; ++k) {
      log.Put(texts::kKillsOpen.View()).Put(int64_t{k}).Put(texts::kKilled.View()).Put(int64_t{-k}).EndLine();
      expected.append(texts::kKillsOpen.View()).append(std::to_string(k)).append(texts::kKilled.View());
      expected.append(std::to_string(-k)).append("\r\n");
    }
    EXPECT_GT(log.PendingBytes(), 0u);  // once the thread has taken every chunk
    EXPECT_EQ(fs::file_size(path), 0u);
    ASSERT_TRUE(log.Flush()) << log.LastError();
    EXPECT_EQ(log.PendingBytes(), 0u);
    EXPECT_TRUE(Slurp(path) == expected);
    log.Put("tail").EndLine();
    EXPECT_EQ(fs::file_size(path), expected.size());
    ASSERT_TRUE(log.Close());
    EXPECT_TRUE(Slurp(path) == expected + "tail\r\n");
  }
}

TEST(EventLogFile, OpenEmptiesAnEarlierLogAtOnce) {
  TempDir dir;
  const fs::path path = dir.Path() / "Srag.log";
  std::ofstream(path, std::ios::binary) << "an earlier run\r\n";
  EventLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path.string(), error)) << error;
  EXPECT_EQ(fs::file_size(path), 0u);
  log.Put("new").EndLine();
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(Slurp(path), "new\r\n");
}

// A headless run opens its log at once but empties it only just before the
// first write, on the log's thread: the old lines never show, whether or not
// any line comes, and a device is written as before.
TEST(EventLogFile, EmptyingBeforeTheFirstWriteLeavesNoEarlierLine) {
  const struct {
    const char* label;
    bool background;
    bool lines;
  } rows[] = {{"foreground", false, true}, {"background", true, true}, {"background, no line", true, false}};
  for (const auto& row : rows) {
    TempDir dir;
    const fs::path path = dir.Path() / "Srag.log";
    std::ofstream(path, std::ios::binary) << "an earlier run, longer than the new one\r\n";
    EventLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path.string(), error, EventLog::kEmptyBeforeFirstWrite)) << row.label << ": " << error;
    if (row.background) log.WriteInBackground();
    if (row.lines) log.Put("new").EndLine();
    ASSERT_TRUE(log.Flush()) << row.label << ": " << log.LastError();
    ASSERT_TRUE(log.Close()) << row.label << ": " << log.LastError();
    EXPECT_EQ(Slurp(path), row.lines ? "new\r\n" : "") << row.label;
  }
  EventLog device;
  std::string error;
  ASSERT_TRUE(device.Open("/dev/null", error, EventLog::kEmptyBeforeFirstWrite)) << error;
  device.WriteInBackground();
  device.Put("gone").EndLine();
  EXPECT_TRUE(device.Flush());
  EXPECT_TRUE(device.Close()) << device.LastError();
}

TEST(EventLogFile, CloseWritesOutThePendingLines) {
  TempDir dir;
  const fs::path path = dir.Path() / "Srag.log";
  {
    EventLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path.string(), error)) << error;
    log.Put("closed by the destructor").EndLine();
  }
  EXPECT_EQ(Slurp(path), "closed by the destructor\r\n");
}

TEST(EventLogFile, OpenFailureNamesTheFileAndTheReason) {
  TempDir dir;
  fs::create_directories(dir.Path() / "sub");
  const struct {
    fs::path path;
    int err;
  } rows[] = {{dir.Path() / "missing" / "Srag.log", ENOENT}, {dir.Path() / "sub", EISDIR}};
  for (const auto& row : rows) {
    EventLog log;
    std::string error;
    EXPECT_FALSE(log.Open(row.path.string(), error)) << row.path;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_NE(error.find(row.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(row.err)), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

// A sink that fails a given number of calls with a given error, then accepts
// at most `chunk` bytes per call.
class FlakySink : public LogSink {
 public:
  FlakySink(std::string& out, int failures, int err, std::size_t chunk = SIZE_MAX, std::size_t failAfter = 0)
      : out_(out), failures_(failures), err_(err), chunk_(chunk), failAfter_(failAfter) {}
  long Write(const char* data, std::size_t size) override {
    ++calls;
    // Accept `failAfter` bytes before the first failure: a write that breaks off in the middle.
    if (failures_ > 0 && out_.size() >= failAfter_) {
      --failures_;
      ++failed;
      return -err_;
    }
    std::size_t n = std::min(size, chunk_);
    if (failures_ > 0) n = std::min(n, failAfter_ - out_.size());
    out_.append(data, n);
    return static_cast<long>(n);
  }
  int calls = 0;
  int failed = 0;  // calls answered with an error

 private:
  std::string& out_;
  int failures_;
  int err_;
  std::size_t chunk_;
  std::size_t failAfter_;
};

struct FaultRow {
  const char* label;
  int failures;
  int err;
  std::size_t chunk;
  std::size_t failAfter;
};

// Rows print by their label in test listings.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.label; }

class LogFaults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(LogFaults, NoLineIsLostAndTheFailureIsNamed) {
  const FaultRow& row = GetParam();
  std::string written;
  auto sink = std::make_unique<FlakySink>(written, row.failures, row.err, row.chunk, row.failAfter);
  EventLog log;
  log.UseSink(std::move(sink), "disk/Srag.log");
  std::string expected;
  int line = 0;
  auto putLines = [&](int count) {
    for (int k = 0; k < count; ++k, ++line) {
      log.Put("line ").Put(int64_t{line}).EndLine();
      expected += "line " + std::to_string(line) + "\r\n";
    }
  };
  int failedFlushes = 0;
  for (int tick = 0; tick < row.failures + 3; ++tick) {
    putLines(5);
    if (!log.Flush()) {
      ++failedFlushes;
      EXPECT_NE(log.LastError().find("disk/Srag.log"), std::string::npos) << log.LastError();
      EXPECT_NE(log.LastError().find(std::strerror(row.err)), std::string::npos) << log.LastError();
      EXPECT_GT(log.PendingBytes(), 0u);
    }
  }
  EXPECT_EQ(failedFlushes, row.failures);
  EXPECT_TRUE(log.LastError().empty()) << log.LastError();
  EXPECT_EQ(log.PendingBytes(), 0u);
  EXPECT_EQ(written, expected);
}

const FaultRow kFaultRows[] = {
    FaultRow{"NoFault", 0, ENOSPC, SIZE_MAX, 0},         FaultRow{"FullOnce", 1, ENOSPC, SIZE_MAX, 0},
    FaultRow{"IoErrorThrice", 3, EIO, SIZE_MAX, 0},      FaultRow{"ShortWrites", 0, EIO, 7, 0},
    FaultRow{"BreaksOffMidLine", 2, ENOSPC, SIZE_MAX, 13}, FaultRow{"ShortWritesThenFull", 2, EFBIG, 5, 31},
};

INSTANTIATE_TEST_SUITE_P(Rows, LogFaults, ::testing::ValuesIn(kFaultRows),
                         [](const auto& info) { return std::string(info.param.label); });

// The same faults with the writing thread. A sink fails at most once per
// batch, so batch k fails exactly when k < failures, and the Flush after it
// says so; with no Flush after it, Close must.
// Hands the writes on to a sink the test owns.
class Borrowed : public LogSink {
 public:
  explicit Borrowed(LogSink& sink) : sink_(sink) {}
  long Write(const char* data, std::size_t size) override { return sink_.Write(data, size); }

 private:
  LogSink& sink_;
};

struct BackgroundEnding {
  const char* label;
  int flushesAfterTheFaults;
};

void PrintTo(const BackgroundEnding& ending, std::ostream* os) { *os << ending.label; }

class BackgroundLogFaults : public ::testing::TestWithParam<std::tuple<FaultRow, BackgroundEnding>> {};

TEST_P(BackgroundLogFaults, NoLineIsLostAndEachFailedBatchIsReportedOnce) {
  const auto& [row, ending] = GetParam();
  std::string written;
  // Kept here, so that its count outlives the log's Close.
  FlakySink flaky(written, row.failures, row.err, row.chunk, row.failAfter);
  EventLog log;
  log.UseSink(std::make_unique<Borrowed>(flaky), "disk/Srag.log");
  log.WriteInBackground();
  std::string expected;
  int line = 0;
  auto putLines = [&](int count) {
    for (int k = 0; k < count; ++k, ++line) {
      log.Put("line ").Put(int64_t{line}).EndLine();
      expected += "line " + std::to_string(line) + "\r\n";
    }
  };
  auto expectNamed = [&](const char* when) {
    EXPECT_NE(log.LastError().find("disk/Srag.log"), std::string::npos) << when << ": " << log.LastError();
    EXPECT_NE(log.LastError().find(std::strerror(row.err)), std::string::npos) << when << ": " << log.LastError();
  };
  int reported = 0;
  const int flushes = row.failures + ending.flushesAfterTheFaults;
  for (int batch = 0; batch < flushes; ++batch) {
    putLines(5);
    // The answer is the previous batch's: the first Flush has none to report.
    const bool previousFailed = batch > 0 && batch - 1 < row.failures;
    const bool ok = log.Flush();
    EXPECT_EQ(ok, !previousFailed) << "flush " << batch;
    if (!ok) {
      ++reported;
      expectNamed("flush");
    }
  }
  putLines(2);  // still in the log's own buffer at Close
  const bool closed = log.Close();
  if (!closed) {
    ++reported;
    expectNamed("close");
  } else {
    EXPECT_TRUE(log.LastError().empty()) << log.LastError();
  }
  EXPECT_EQ(flaky.failed, row.failures);
  EXPECT_EQ(reported, row.failures) << "failed batches reported by Flush or Close";
  EXPECT_EQ(log.PendingBytes(), 0u);
  EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, BackgroundLogFaults,
                         ::testing::Combine(::testing::ValuesIn(kFaultRows),
                                            ::testing::Values(BackgroundEnding{"ThenFlushes", 3},
                                                              BackgroundEnding{"ThenClose", 0})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + std::get<1>(info.param).label;
                         });

// A sink that refuses every write.
class DeadSink : public LogSink {
 public:
  explicit DeadSink(int err) : err_(err) {}
  long Write(const char*, std::size_t) override { return -err_; }

 private:
  int err_;
};

TEST(BackgroundLog, CloseWithASinkThatNeverWritesReportsAndKeepsTheBytes) {
  EventLog log;
  log.UseSink(std::make_unique<DeadSink>(EIO), "dead.log");
  log.WriteInBackground();
  log.Put("first").EndLine();
  EXPECT_TRUE(log.Flush());  // nothing before it to report
  log.Put("second").EndLine();
  EXPECT_FALSE(log.Flush());
  EXPECT_NE(log.LastError().find("dead.log"), std::string::npos) << log.LastError();
  log.Put("third").EndLine();
  EXPECT_FALSE(log.Close());
  EXPECT_NE(log.LastError().find("dead.log"), std::string::npos) << log.LastError();
  EXPECT_NE(log.LastError().find(std::strerror(EIO)), std::string::npos) << log.LastError();
  EXPECT_EQ(log.PendingBytes(), std::string("first\r\nsecond\r\nthird\r\n").size());
}

// A sink that takes a while to prepare, as a long old log takes to empty,
// and then refuses its first write.
class SlowToPrepareSink : public LogSink {
 public:
  SlowToPrepareSink(std::string& out, bool& writtenTooEarly) : out_(out), writtenTooEarly_(writtenTooEarly) {}
  bool NeedsPreparing() const override { return true; }
  void Prepare() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    prepared_.store(true);
  }
  long Write(const char* data, std::size_t size) override {
    if (!prepared_.load()) writtenTooEarly_ = true;
    if (calls_++ == 0) return -ENOSPC;
    out_.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
  bool& writtenTooEarly_;
  std::atomic<bool> prepared_{false};
  int calls_ = 0;
};

// While the sink prepares, a few ticks go on without waiting for it; no
// write comes before it is ready, no line is lost or reordered, and the
// failed write is reported once, by a later Flush or by Close.
TEST(BackgroundLog, TicksGoOnWhileTheSinkPreparesAndItsFaultIsReportedOnce) {
  std::string written;
  bool writtenTooEarly = false;
  EventLog log;
  log.UseSink(std::make_unique<SlowToPrepareSink>(written, writtenTooEarly), "slow.log");
  log.WriteInBackground();
  std::string expected;
  int reported = 0;
  for (int tick = 1; tick <= 10; ++tick) {
    const std::string line = "tick " + std::to_string(tick);
    log.Put(line).EndLine();
    expected += line + "\r\n";
    if (!log.Flush()) {
      ++reported;
      EXPECT_NE(log.LastError().find(std::strerror(ENOSPC)), std::string::npos) << log.LastError();
    }
  }
  if (!log.Close()) ++reported;
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(writtenTooEarly);
  EXPECT_EQ(written, expected);
}

TEST(BackgroundLog, PendingBytesWaitsForTheThread) {
  std::string written;
  EventLog log;
  log.UseSink(std::make_unique<MemorySink>(written), "memory");
  log.WriteInBackground();
  EXPECT_EQ(log.PendingBytes(), 0u);
  log.Put("abc").EndLine();
  EXPECT_GT(log.PendingBytes(), 0u);
  EXPECT_TRUE(log.Flush());
  // Once the thread has written the batch nothing is pending, and lines put
  // since count again.
  EXPECT_EQ(log.PendingBytes(), 0u);
  EXPECT_EQ(written, "abc\r\n");
  log.Put("de").EndLine();
  EXPECT_GT(log.PendingBytes(), 0u);
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(written, "abc\r\nde\r\n");
  EXPECT_EQ(log.PendingBytes(), 0u);
}

TEST(BackgroundLog, PendingBytesCountsWhatTheThreadCouldNotWrite) {
  std::string written;
  EventLog log;
  log.UseSink(std::make_unique<FlakySink>(written, 1, ENOSPC, SIZE_MAX, 4), "Srag.log");
  log.WriteInBackground();
  log.Put("0123456789").EndLine();
  EXPECT_TRUE(log.Flush());
  // Four bytes went before the fault; the other eight wait.
  EXPECT_EQ(log.PendingBytes(), 8u);
  EXPECT_EQ(written, "0123");
  log.Put("x").EndLine();
  EXPECT_GT(log.PendingBytes(), 8u);
  EXPECT_FALSE(log.Flush());
  EXPECT_EQ(log.PendingBytes(), 0u);
  EXPECT_EQ(written, "0123456789\r\nx\r\n");
  EXPECT_TRUE(log.Close());
}

TEST(BackgroundLog, BytesLeftByAForegroundFailureStillGoFirst) {
  // A flush that failed before the thread was started leaves made text
  // behind; the thread's batches come after it.
  std::string written;
  EventLog log;
  log.UseSink(std::make_unique<FlakySink>(written, 1, ENOSPC), "Srag.log");
  log.Put("old").EndLine();
  EXPECT_FALSE(log.Flush());
  log.WriteInBackground();
  log.Put("new").EndLine();
  EXPECT_TRUE(log.Flush());
  EXPECT_TRUE(log.Flush());
  EXPECT_TRUE(log.Close()) << log.LastError();
  EXPECT_EQ(written, "old\r\nnew\r\n");
}

TEST(BackgroundLog, BatchesLargerThanTheBufferKeepTheirOrder) {
  // Ticks of several megabytes, more than the buffer first holds, with a
  // fault in the middle so a batch is left behind to go first.
  std::string written;
  EventLog log;
  log.UseSink(std::make_unique<FlakySink>(written, 1, ENOSPC, SIZE_MAX, 3000000), "Srag.log");
  log.WriteInBackground();
  std::string expected;
  int failed = 0;
  for (int batch = 0; batch < 4; ++batch) {
    for (int k = 0; k < 300000; ++k) {
      log.Put(texts::kStrengthOf.View()).Put(int64_t{batch}).Put(int64_t{k}).EndLine();
      expected.append(texts::kStrengthOf.View()).append(std::to_string(batch)).append(std::to_string(k)).append("\r\n");
    }
    failed += !log.Flush();
  }
  EXPECT_TRUE(log.Close()) << log.LastError();
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected);
}

TEST(BackgroundLog, FileHoldsTheBatchOnceThePendingBytesAreCounted) {
  TempDir dir;
  const fs::path path = dir.Path() / "Srag.log";
  EventLog log;
  std::string error;
  ASSERT_TRUE(log.Open(path.string(), error)) << error;
  log.WriteInBackground();
  log.Put("one").EndLine();
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(log.PendingBytes(), 0u);
  EXPECT_EQ(Slurp(path), "one\r\n");
  log.Put("two").EndLine();
  ASSERT_TRUE(log.Close());
  EXPECT_EQ(Slurp(path), "one\r\ntwo\r\n");
}

TEST(BackgroundLog, AnotherSinkIsWrittenInTheForeground) {
  // The thread belongs to the sink it was started for: a new sink gets the
  // old one's bytes closed off, and then answers each Flush for its own batch.
  std::string first, second;
  EventLog log;
  log.UseSink(std::make_unique<MemorySink>(first), "first");
  log.WriteInBackground();
  log.Put("to the first").EndLine();
  EXPECT_TRUE(log.Flush());
  log.Put("also to the first").EndLine();
  log.UseSink(std::make_unique<FlakySink>(second, 1, EIO), "second");
  EXPECT_EQ(first, "to the first\r\nalso to the first\r\n");
  log.Put("to the second").EndLine();
  EXPECT_FALSE(log.Flush());
  EXPECT_NE(log.LastError().find("second"), std::string::npos) << log.LastError();
  EXPECT_TRUE(log.Flush());
  EXPECT_EQ(second, "to the second\r\n");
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

TEST(BackgroundLog, LinesPutWhileTheThreadIsBusyGoAfterItsLeftovers) {
  std::string written;
  EventLog log;
  log.UseSink(std::make_unique<SlowFirstWriteSink>(written), "slow.log");
  log.WriteInBackground();
  log.Put("first batch").EndLine();
  EXPECT_TRUE(log.Flush());
  log.Put("second batch").EndLine();
  EXPECT_FALSE(log.Flush()) << "the first batch broke off";
  EXPECT_NE(log.LastError().find("slow.log"), std::string::npos) << log.LastError();
  log.Put("third batch").EndLine();
  EXPECT_TRUE(log.Close()) << log.LastError();
  EXPECT_EQ(written, "first batch\r\nsecond batch\r\nthird batch\r\n");
}

TEST(LogFaults, CloseReportsWhatCouldNotBeWritten) {
  std::string written;
  EventLog log;
  log.UseSink(std::make_unique<FlakySink>(written, 1, ENOSPC), "Srag.log");
  log.Put("lost at close").EndLine();
  EXPECT_FALSE(log.Close());
  EXPECT_NE(log.LastError().find(std::strerror(ENOSPC)), std::string::npos) << log.LastError();
}

TEST(LogFaults, SinkThatWritesNothingIsAFailure) {
  class StuckSink : public LogSink {
   public:
    long Write(const char*, std::size_t) override { return 0; }
  };
  EventLog log;
  log.UseSink(std::make_unique<StuckSink>(), "stuck.log");
  log.Put("x").EndLine();
  EXPECT_FALSE(log.Flush());
  EXPECT_NE(log.LastError().find("stuck.log"), std::string::npos) << log.LastError();
  EXPECT_EQ(log.PendingBytes(), 3u);
}

TEST(LogFaults, LargeBufferFailingOnceKeepsEverything) {
  // More than a busy tick's worth of lines while the disk is full: written
  // out in big pieces, retried at the next flush rather than on every line.
  std::string written;
  auto sink = std::make_unique<FlakySink>(written, 1, ENOSPC);
  FlakySink* raw = sink.get();
  EventLog log;
  log.UseSink(std::move(sink), "Srag.log");
  std::string expected;
  for (int k = 0; k < 60000; ++k) {
    log.Put(texts::kStrengthOf.View()).Put(int64_t{k}).EndLine();
    expected.append(texts::kStrengthOf.View()).append(std::to_string(k)).append("\r\n");
  }
  const bool first = log.Flush();
  const bool second = first || log.Flush();
  EXPECT_TRUE(second) << log.LastError();
  EXPECT_TRUE(written == expected) << written.size() << " of " << expected.size() << " bytes";
  EXPECT_LT(raw->calls, 10);
}

}  // namespace
}  // namespace virmal
