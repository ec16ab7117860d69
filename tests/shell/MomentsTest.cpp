// --dump-at: one run writes the world at several ticks, each dump the one a
// run stopped at that tick writes, while the run's own log and dump stay
// those of the run without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "shell/Moments.h"
#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

namespace fs = std::filesystem;
using testing::RunResult;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Slurp;
using testing::Spit;
using Args = std::vector<std::string>;

// Each test adds its own --ticks, --dump and --dump-at to these. The fixed size and seed make two
// runs comparable byte for byte.
const Args kRun = {"--headless", "--rows", "20", "--cols", "30", "--seed", "1", "--quiet"};

// Takes `args` by value, so the shared kRun is left as it is. The base options stay in front and
// `more` follows in its own order.
Args With(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The dump and log of the same run stopped after `ticks` (from the start or the load).
struct Stopped {
  std::string dump, log;
};
// Gives the yardstick for the other tests: a separate process in a sandbox of its own, so its
// s.dump and s.log never mix with the files under test. A failed run is reported with EXPECT,
// since gtest's ASSERT cannot be used in a function that returns a value.
Stopped RunStoppedAt(const Args& run, uint64_t ticks) {
  Sandbox box;
  // A run that loads finds its world under the name start.dump, so callers must pass just that
  // name to --load.
  if (std::find(run.begin(), run.end(), "--load") != run.end()) Spit(box.File("start.dump"), testing::GoldenStartDump());
  const RunResult result = RunVirmal(box, With(run, {"--ticks", std::to_string(ticks), "--dump", "s.dump", "--log", "s.log"}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return {Slurp(box.File("s.dump")), Slurp(box.File("s.log"))};
}

TEST(DumpAt, EachDumpIsThatOfARunStoppedAtItsTick) {
  Sandbox box;
  fs::create_directories(box.File("out"));
  // The list is out of order and names tick 5 twice, yet one file per distinct tick is expected.
  // The log goes outside out/, so that directory should hold dumps alone.
  const RunResult result =
      RunVirmal(box, With(kRun, {"--ticks", "60", "--log", "a.log", "--dump", "out/w.dump", "--dump-at", "40,5,17,0,5"}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(box.File("out"))) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"w.dump", "w-tick0.dump", "w-tick5.dump", "w-tick17.dump", "w-tick40.dump"}));
  for (uint64_t tick : {0, 5, 17, 40}) {
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole dumps.
    EXPECT_TRUE(Slurp(box.File("out/w-tick" + std::to_string(tick) + ".dump")) == RunStoppedAt(kRun, tick).dump)
        << "tick " << tick;
  }
  // The run without --dump-at, stopped at the same tick 60, shows that writing dumps on the way
  // changed neither the final world nor the log.
  const Stopped whole = RunStoppedAt(kRun, 60);
  EXPECT_TRUE(Slurp(box.File("out/w.dump")) == whole.dump);
  EXPECT_TRUE(Slurp(box.File("a.log")) == whole.log);
}

TEST(DumpAt, ALoadedWorldsTicksCountOnFromItsOwn) {
  Sandbox box;
  Spit(box.File("start.dump"), testing::GoldenStartDump());
  // Read from the dump, not written down here, so the test follows the file. For a world at tick
  // 30 the list below becomes "30,37".
  const uint64_t loadedAt = testing::TicksInDump(testing::GoldenStartDump());
  const Args run = {"--headless", "--load", "start.dump", "--quiet"};
  const std::string at = std::to_string(loadedAt) + "," + std::to_string(loadedAt + 7);
  // --ticks counts from the load, while --dump-at names the world's own ticks: loaded at 30, the
  // run ends at 40. The final dump replaces the very file that was loaded, so the world has to be
  // read before anything is written.
  const RunResult result = RunVirmal(box, With(run, {"--ticks", "10", "--dump", "start.dump", "--dump-at", at}));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // `ran` counts ticks since the load. With 0 the dump must equal what a run of no ticks writes
  // after loading.
  for (uint64_t ran : {0, 7}) {
    EXPECT_TRUE(Slurp(box.File("start-tick" + std::to_string(loadedAt + ran) + ".dump")) == RunStoppedAt(run, ran).dump)
        << "tick " << loadedAt + ran;
  }
  EXPECT_TRUE(Slurp(box.File("start.dump")) == RunStoppedAt(run, 10).dump);
}

TEST(DumpAt, TicksAfterTheEndAreNamedOnceTheOthersAreWritten) {
  // 6 x 8 with seed 3 ends after tick 34.
  const Args run = {"--headless", "--rows", "6", "--cols", "8", "--seed", "3", "--quiet"};
  Sandbox box;
  // Without --ticks the run goes on until the world ends by itself, so that 40 and 50 are too late
  // can show only once it is over. That is why the exit code is 1 here and not the 2 of a refusal.
  const RunResult result = RunVirmal(box, With(run, {"--dump", "w.dump", "--dump-at", "50,10,34,40"}));
  EXPECT_EQ(result.exitCode, 1);
  // The late ticks come in ascending order although 50 was given first. The space after 50 makes
  // sure that the list ends there.
  EXPECT_NE(result.err.find("after tick 34; ticks 40,50 "), std::string::npos) << result.err;
  // No --log was given, so the log has its default name Srag.log. No file may appear for 40 or 50.
  EXPECT_EQ(box.Listing(), (std::set<std::string>{"Srag.log", "w.dump", "w-tick10.dump", "w-tick34.dump"}));
  EXPECT_TRUE(Slurp(box.File("w-tick10.dump")) == RunStoppedAt(run, 10).dump);
  // A limit of 100 lies beyond the end at 34, so this run also ends by itself, and its dump serves
  // for both w-tick34.dump and w.dump.
  const Stopped whole = RunStoppedAt(run, 100);
  EXPECT_TRUE(Slurp(box.File("w-tick34.dump")) == whole.dump);
  EXPECT_TRUE(Slurp(box.File("w.dump")) == whole.dump);
  EXPECT_TRUE(Slurp(box.File("Srag.log")) == whole.log);
}

// One command line that must be refused. `label` becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores; `says` is a piece of the expected message.
struct Refusal {
  const char* label;
  Args args;
  const char* says;
};
// gtest finds this by argument-dependent lookup and shows the label in place of the struct's
// bytes.
void PrintTo(const Refusal& row, std::ostream* os) { *os << row.label; }

class DumpAtRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(DumpAtRefused, BeforeAnyFileIsTouched) {
  const Refusal& row = GetParam();
  Sandbox box;
  // Present for every row, also those that load nothing, so that one expected listing fits all.
  Spit(box.File("start.dump"), testing::GoldenStartDump());
  // The default log holds known text, so a run that opened it for writing before checking its
  // arguments would be caught by the last comparison.
  Spit(box.File("Srag.log"), "an earlier run\r\n");
  const RunResult result = RunVirmal(box, row.args);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
  EXPECT_EQ(box.Listing(), (std::set<std::string>{"Srag.log", "start.dump"}));
  EXPECT_EQ(Slurp(box.File("Srag.log")), "an earlier run\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpAtRefused,
    ::testing::Values(
        Refusal{"PastTicks", With(kRun, {"--ticks", "60", "--dump", "w.dump", "--dump-at", "5,61"}),
                "--dump-at 61: the run stops at tick 60 (--ticks 60)"},
        Refusal{"BeforeTheLoadedTick", {"--headless", "--load", "start.dump", "--dump", "w.dump", "--dump-at", "3"},
                "--dump-at 3: the loaded world is at tick"},
        Refusal{"PastTicksAfterALoad",
                {"--headless", "--load", "start.dump", "--ticks", "2", "--dump", "w.dump", "--dump-at", "99"},
                "the run stops at tick"},
        Refusal{"NoDump", With(kRun, {"--dump-at", "5"}), "--dump-at needs --dump FILE"},
        Refusal{"NoPng", With(kRun, {"--png-at", "5"}), "--png-at needs --png FILE"},
        Refusal{"Empty", With(kRun, {"--dump", "w.dump", "--dump-at="}), "--dump-at needs a value"},
        Refusal{"EmptyTick", With(kRun, {"--dump", "w.dump", "--dump-at", "1,,2"}), "must be ticks of 0 or more"},
        Refusal{"TrailingComma", With(kRun, {"--dump", "w.dump", "--dump-at", "1,"}), "not '1,'"},
        Refusal{"Sign", With(kRun, {"--dump", "w.dump", "--dump-at", "-1"}), "must be ticks"},
        Refusal{"Blank", With(kRun, {"--dump", "w.dump", "--dump-at", "1, 2"}), "must be ticks"},
        Refusal{"Word", With(kRun, {"--dump", "w.dump", "--dump-at", "five"}), "must be ticks"},
        Refusal{"TooLarge", With(kRun, {"--dump", "w.dump", "--dump-at", "18446744073709551616"}), "must be ticks"},
        Refusal{"TheLogsName", With(kRun, {"--dump", "w.dump", "--dump-at", "5", "--log", "w-tick5.dump"}),
                "must name different files"},
        Refusal{"InTheWindow", {"--dump", "w.dump", "--dump-at", "5"}, "needs --headless"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

// The extension is matched without regard to case and written back as given, so W.DUMP yields
// W-tick0.dump. Another extension stays in the name, and so does one that is the whole name, since
// taking it off would leave nothing before "-tick".
TEST(MomentPath, TakesTheExtensionOffWhereItEndsTheName) {
  EXPECT_EQ(MomentPath("out/w.dump", ".dump", 5), "out/w-tick5.dump");
  EXPECT_EQ(MomentPath("W.DUMP", ".dump", 0), "W-tick0.dump");
  EXPECT_EQ(MomentPath("w.txt", ".dump", 17), "w.txt-tick17.dump");
  EXPECT_EQ(MomentPath(".dump", ".dump", 1), ".dump-tick1.dump");
  EXPECT_EQ(MomentPath("map.png", ".png", 40), "map-tick40.png");
}

}  // namespace
}  // namespace virmal
