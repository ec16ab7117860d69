// The headless log's other forms, as a run writes them: compressed with zstd,
// in UTF-8, with LF, with each line's tick, on standard output. Each is the
// designed log's bytes, transformed and nothing else; a killed compressed run
// leaves a valid stream of whole ticks.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <zstd.h>

#include "log/Utf8.h"
#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Simulate;
using testing::Slurp;
using testing::Spawn;
using testing::Wait;
using Args = std::vector<std::string>;

// The bytes of the whole zstd frames `stream` begins with, and whether that
// is all of it (false: it ends in a frame cut short, or is no stream).
bool Decompress(const std::string& stream, std::string& plain) {
  plain.clear();
  ZSTD_DCtx* d = ZSTD_createDCtx();
  std::vector<char> out(ZSTD_DStreamOutSize());
  std::size_t at = 0;
  bool whole = !stream.empty();
  while (at < stream.size() && whole) {
    const std::size_t frame = ZSTD_findFrameCompressedSize(stream.data() + at, stream.size() - at);
    if (ZSTD_isError(frame)) {
      whole = false;
      break;
    }
    ZSTD_inBuffer in{stream.data() + at, frame, 0};
    std::size_t left = 1;
    while (left != 0) {
      ZSTD_outBuffer dst{out.data(), out.size(), 0};
      left = ZSTD_decompressStream(d, &dst, &in);
      if (ZSTD_isError(left)) {
        whole = false;
        break;
      }
      plain.append(out.data(), dst.pos);
    }
    at += frame;
  }
  ZSTD_freeDCtx(d);
  return whole;
}

constexpr int32_t kRows = 6, kCols = 8;
constexpr uint32_t kSeed = 4;
constexpr uint64_t kTicks = 25;

const Args kRun = {"--headless", "--rows", "6", "--cols", "8", "--seed", "4", "--ticks", "25", "--quiet"};
Args With(Args more) {
  Args args = kRun;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The designed log of the run, and where each tick's lines end in it.
struct Designed {
  std::string log;
  std::vector<std::size_t> tickEnds;  // [k]: the log's size after k ticks
};

const Designed& TheRun() {
  static const Designed designed = [] {
    Designed d;
    for (uint64_t k = 0; k <= kTicks; ++k) d.tickEnds.push_back(Simulate(kRows, kCols, kSeed, k).log.size());
    d.log = Simulate(kRows, kCols, kSeed, kTicks).log;
    return d;
  }();
  return designed;
}

// The designed log in a form, made here line by line from its definition.
std::string InForm(bool utf8, bool lf, bool ticks) {
  const Designed& d = TheRun();
  std::string out;
  std::size_t at = 0;
  uint64_t tick = 1;
  while (at < d.log.size()) {
    const std::size_t end = d.log.find("\r\n", at);
    while (d.tickEnds[tick] <= at) ++tick;
    const std::string body = d.log.substr(at, end - at);
    if (ticks) out += "t=" + std::to_string(tick) + " ";
    out += utf8 ? Cp1251ToUtf8(body) : body;
    out += lf ? "\n" : "\r\n";
    at = end + 2;
  }
  return out;
}

struct FormCase {
  const char* name;
  Args args;
  const char* file;
  bool compressed, utf8, lf, ticks;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class LogForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(LogForms, AreTheDesignedLogTransformed) {
  const FormCase& k = GetParam();
  Sandbox box;
  const RunResult result = RunVirmal(box, With(k.args));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::string text = Slurp(box.File(k.file));
  if (k.compressed) {
    std::string plain;
    ASSERT_TRUE(Decompress(text, plain)) << "not a stream of whole zstd frames";
    text = plain;
  }
  ASSERT_GT(TheRun().log.size(), 10000u);
  EXPECT_TRUE(text == InForm(k.utf8, k.lf, k.ticks)) << text.substr(0, 300);
  // None of it changes the world.
  EXPECT_EQ(Slurp(box.File("out.dump")), Simulate(kRows, kCols, kSeed, kTicks).dump);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LogForms,
    ::testing::Values(
        FormCase{"Designed", {"--log", "run.log", "--dump", "out.dump"}, "run.log", false, false, false, false},
        FormCase{"Zstd", {"--log", "run.log.zst", "--dump", "out.dump"}, "run.log.zst", true, false, false, false},
        FormCase{"ZstdOneThread", {"--log", "run.log.zst", "--dump", "out.dump", "--threads", "1"}, "run.log.zst", true,
                 false, false, false},
        FormCase{"Utf8", {"--log", "run.txt", "--dump", "out.dump", "--log-encoding", "utf-8"}, "run.txt", false, true,
                 false, false},
        FormCase{"Lf", {"--log", "run.txt", "--dump", "out.dump", "--log-eol", "lf"}, "run.txt", false, false, true, false},
        FormCase{"Ticks", {"--log", "run.txt", "--dump", "out.dump", "--log-ticks"}, "run.txt", false, false, false, true},
        FormCase{"ExplicitDefaults", {"--log", "run.log", "--dump", "out.dump", "--log-encoding=cp1251", "--log-eol=crlf"},
                 "run.log", false, false, false, false},
        FormCase{"AllThreeCompressed",
                 {"--log", "run.txt.zst", "--dump", "out.dump", "--log-encoding", "utf-8", "--log-eol", "lf", "--log-ticks"},
                 "run.txt.zst", true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogToStdout, IsTheLogAndTheSummaryGoesToStderr) {
  Sandbox box;
  const RunResult result = RunVirmal(box, With({"--log", "-", "--log-encoding", "utf-8", "--dump", "out.dump"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out == InForm(true, false, false));
  EXPECT_EQ(result.err.rfind("ticks 25 over ", 0), 0u) << result.err;
  EXPECT_FALSE(fs::exists(box.File("-")));
  EXPECT_FALSE(fs::exists(box.File("Srag.log")));
}

TEST(CompressedLog, TheLogCommandPrintsItAsThePlainLog) {
  Sandbox box;
  ASSERT_EQ(RunVirmal(box, With({"--log", "run.log"})).exitCode, 0);
  ASSERT_EQ(RunVirmal(box, With({"--log", "run.log.zst"})).exitCode, 0);
  const RunResult plain = RunVirmal(box, {"log", "run.log"});
  const RunResult compressed = RunVirmal(box, {"log", "run.log.zst"});
  ASSERT_EQ(compressed.exitCode, 0) << compressed.err;
  EXPECT_TRUE(compressed.out == plain.out);
  EXPECT_TRUE(plain.out == InForm(true, true, false));
}

// The lines of whole ticks, after their tick's number, as the designed log
// of that many ticks; false when they are not.
::testing::AssertionResult WholeTicks(const std::string& text) {
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return ::testing::AssertionFailure() << "no whole last line";
  const std::size_t last = text.rfind("\r\nt=", text.size() - 3);
  const uint64_t ticks = std::stoull(text.substr(last == std::string::npos ? 2 : last + 4));
  std::string designed;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t space = text.find(' ', at);
    const std::size_t end = text.find("\r\n", at) + 2;
    designed += text.substr(space + 1, end - space - 1);
    at = end;
  }
  const std::string reference = Simulate(200, 200, 3, ticks).log;
  if (designed == reference) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << designed.size() << " bytes, where " << ticks << " whole ticks hold "
                                       << reference.size();
}

TEST(CompressedLog, AKilledRunLeavesWholeFramesOfWholeTicks) {
  // The frames are written whole, but a kill in the middle of a write (the
  // kernel ends it short) cuts the last one; every frame before it is whole.
  Sandbox box;
  // Far too large to end by itself; each tick's lines after their tick's number.
  const pid_t pid = Spawn(box, {"--headless", "--rows", "200", "--cols", "200", "--seed", "3", "--quiet", "--log",
                                "run.log.zst", "--log-ticks"});
  ASSERT_GT(pid, 0);
  // More than the opening empty frame, and not growing just then: a frame of whole ticks is out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  std::error_code ec;
  uintmax_t seen = 0;
  for (;;) {
    const uintmax_t size = fs::file_size(box.File("run.log.zst"), ec);
    if (!ec && size >= 1000 && size == seen) break;
    if (!ec) seen = size;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      Wait(box, pid);
      FAIL() << "no frame was written";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  EXPECT_EQ(Wait(box, pid).signal, SIGKILL);
  std::string text;
  const bool whole = Decompress(Slurp(box.File("run.log.zst")), text);
  // Only the frame being written at the kill may be cut; the file held one more at least.
  if (!whole && text.empty()) GTEST_SKIP() << "killed while the first frame was written";
  EXPECT_TRUE(WholeTicks(text));
}

}  // namespace
}  // namespace virmal
