// The program run headless, as a user or a script runs it: bad arguments and
// bad dumps are refused before any file is touched, good runs repeat, and log
// faults and stop signals end the run cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "log/Utf8.h"
#include "shell/ProgramRun.h"
#include "support/Fixture.h"
#include "driver/RunTick.h"
#include "world/CorruptDumps.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

using testing::Slurp;

namespace fs = std::filesystem;

using testing::GoldenStartDump;
using testing::Lines;
using testing::Reference;
using testing::RunResult;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Simulate;
using testing::Spawn;
using testing::Spit;
using testing::TicksInDump;
using testing::Wait;

// Stands in the default log before a run, to show whether the run left that file alone or emptied
// it.
const std::string kEarlierLog = "an earlier run\r\n";

// ---------------------------------------------------------------- bad arguments

struct BadArgs {
  const char* label;
  std::vector<std::string> args;
  const char* problem;  // the message must hold this
};

// Lets GoogleTest print a row by its label; it has to stay in the namespace of BadArgs to be
// found.
void PrintTo(const BadArgs& row, std::ostream* os) { *os << row.label; }

class BadArguments : public ::testing::TestWithParam<BadArgs> {};

// Puts an old log and a loadable dump in a fresh directory, runs the program with the row's
// arguments, and then demands exit code 2, a single line on stderr and a directory unchanged in
// names and contents.
TEST_P(BadArguments, ExitTwoWithOneMessageAndTouchNoFile) {
  const BadArgs& row = GetParam();
  Sandbox box;
  Spit(box.File("Srag.log"), kEarlierLog);
  const std::string dump = GoldenStartDump();
  Spit(box.File("start.dump"), dump);
  // Taken after both files are in place and before the run, so a file added or removed by the
  // program makes the later comparison fail.
  const std::set<std::string> before = box.Listing();
  const RunResult result = RunVirmal(box, row.args);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  const std::vector<std::string> lines = Lines(result.err);
  // Stops the test here when nothing was printed, because the checks below index the first line.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("virmal: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(row.problem), std::string::npos) << lines[0];
  EXPECT_EQ(lines.size(), 1u) << result.err;
  // The names alone would miss a file emptied or rewritten in place, so the contents of both are
  // compared as well.
  EXPECT_EQ(box.Listing(), before);
  EXPECT_EQ(Slurp(box.File("Srag.log")), kEarlierLog);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole dumps.
  EXPECT_TRUE(Slurp(box.File("start.dump")) == dump);
}

using Args = std::vector<std::string>;

// A row names the fault and the text its message must hold; a short text such as "--rows" pins
// just the option, not the wording. Numeric rows sit next to the limits: 201 for a size, 65 for
// threads, 4294967296 for the seed, one above the 32-bit maximum, and 18446744073709551616 for
// ticks, one above the 64-bit maximum. Rows that load start.dump rely on its 20 x 30 map, so 5
// rows or 31 columns disagree with it. Labels become test names and must stay unique, made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadArguments,
    ::testing::Values(
        BadArgs{"UnknownFlag", Args{"--headless", "--rows", "3", "--cols", "3", "--bogus"}, "unknown argument '--bogus'"},
        BadArgs{"Positional", Args{"--headless", "3", "3"}, "unknown argument '3'"},
        BadArgs{"FlagWithEquals", Args{"--headless", "--rows=abc", "--cols", "3"},
                "--rows must be an integer from 1 to 200, not 'abc'"},
        BadArgs{"FlagWithEqualsAndNoValue", Args{"--headless", "--cols", "3", "--rows="}, "--rows needs a value"},
        BadArgs{"UnknownFlagWithEquals", Args{"--headless", "--rows", "3", "--cols", "3", "--row=3"},
                "unknown argument '--row=3'"},
        BadArgs{"FlagGivenAValue", Args{"--headless=yes", "--rows", "3", "--cols", "3"}, "--headless takes no value"},
        BadArgs{"EndOfOptionsMark", Args{"--headless", "--rows", "3", "--cols", "3", "--"}, "unknown argument '--'"},
        BadArgs{"ShortFlagUnknown", Args{"--headless", "--rows", "3", "--cols", "3", "-r"}, "unknown argument '-r'"},
        BadArgs{"ValueTwiceWithEquals", Args{"--headless", "--rows=3", "--rows", "3", "--cols", "3"},
                "--rows is given twice"},
        BadArgs{"BareFlagTwice", Args{"--headless", "--headless", "--rows", "3", "--cols", "3"}, "--headless is given twice"},
        BadArgs{"BadWordAfterHelp", Args{"--help", "--bogus"}, "unknown argument '--bogus'"},
        BadArgs{"SeedWithLoadInTheWindow", Args{"--load", "start.dump", "--seed", "1"}, "--seed cannot be used"},
        BadArgs{"DumpInTheWindow", Args{"--log", "x.log", "--dump", "x.dump"},
                "--dump needs --headless; the window takes only --seed, --load, --log, --view, --log-encoding, "
                "--log-eol, --log-ticks"},
        BadArgs{"ValueMissingAtTheEnd", Args{"--headless", "--rows", "3", "--cols"}, "--cols needs a value"},
        BadArgs{"ValueEmpty", Args{"--headless", "--rows", "", "--cols", "3"}, "--rows needs a value"},
        BadArgs{"FlagTakenAsValue", Args{"--headless", "--rows", "--cols", "3"},
                "--rows needs a value, not the option '--cols'"},
        // A value that is another option is a value forgotten, not a file of that name.
        BadArgs{"DumpTakesAnOption", Args{"--headless", "--rows", "3", "--cols", "3", "--dump", "--quiet"},
                "--dump needs a value, not the option '--quiet' (a value of that text is given as --dump=--quiet)"},
        BadArgs{"LogTakesAnOption", Args{"--headless", "--rows", "3", "--cols", "3", "--log", "--help"},
                "--log needs a value, not the option '--help'"},
        BadArgs{"PngTakesTheShortHelp", Args{"--headless", "--rows", "3", "--cols", "3", "--png", "-h"},
                "--png needs a value, not the option '-h'"},
        BadArgs{"LoadTakesAnUnknownOption", Args{"--headless", "--load", "--bogus"}, "--load needs a value"},
        // What FFmpeg's encoders refuse is refused before the old log is emptied.
        BadArgs{"RecordSizeAboveTheEncoders",
                Args{"--headless", "--rows", "3", "--cols", "3", "--record", "a.mp4", "--record-size", "16384x16384"},
                "--record-size 16384x16384 is larger than a video's frame may be"},
        BadArgs{"RecordSizeJustAboveTheEncoders",
                Args{"--headless", "--rows", "3", "--cols", "3", "--record", "a.webm", "--record-size", "16384x16254"},
                "--record-size 16384x16254 is larger"},
        BadArgs{"PictureSizeAboveTheEncodersForAVideo",
                Args{"--headless", "--rows", "3", "--cols", "3", "--record", "a.mp4", "--picture-size", "16384x16384"},
                "--picture-size 16384x16384 is larger than a video's frame may be"},
        BadArgs{"RowsNotANumber", Args{"--headless", "--rows", "abc", "--cols", "3"}, "--rows must be an integer"},
        BadArgs{"RowsZero", Args{"--headless", "--rows", "0", "--cols", "3"}, "from 1 to 200"},
        BadArgs{"Rows201", Args{"--headless", "--rows", "201", "--cols", "3"}, "from 1 to 200"},
        BadArgs{"RowsNegative", Args{"--headless", "--rows", "-1", "--cols", "3"}, "--rows"},
        BadArgs{"RowsWithPlus", Args{"--headless", "--rows", "+5", "--cols", "3"}, "--rows"},
        BadArgs{"RowsTrailingLetters", Args{"--headless", "--rows", "12abc", "--cols", "3"}, "--rows"},
        BadArgs{"RowsBeyond32Bits", Args{"--headless", "--rows", "99999999999", "--cols", "3"}, "--rows"},
        BadArgs{"RowsLeadingBlank", Args{"--headless", "--rows", " 5", "--cols", "3"}, "--rows"},
        BadArgs{"RowsCyrillicDigits", Args{"--headless", "--rows", "\xd0\x97", "--cols", "3"}, "--rows"},
        BadArgs{"ColsZero", Args{"--headless", "--rows", "3", "--cols", "0"}, "--cols must be an integer from 1 to 200"},
        BadArgs{"Cols201", Args{"--headless", "--rows", "3", "--cols", "201"}, "--cols"},
        BadArgs{"SeedAbove32Bits", Args{"--headless", "--rows", "3", "--cols", "3", "--seed", "4294967296"},
                "--seed must be an integer from 0 to 4294967295"},
        BadArgs{"SeedNegative", Args{"--headless", "--rows", "3", "--cols", "3", "--seed", "-1"}, "--seed"},
        BadArgs{"SeedNotANumber", Args{"--headless", "--rows", "3", "--cols", "3", "--seed", "x"}, "--seed"},
        BadArgs{"TicksNegative", Args{"--headless", "--rows", "3", "--cols", "3", "--ticks", "-1"},
                "--ticks must be a whole number"},
        BadArgs{"TicksNotANumber", Args{"--headless", "--rows", "3", "--cols", "3", "--ticks", "ten"}, "--ticks"},
        BadArgs{"TicksBeyond64Bits",
                Args{"--headless", "--rows", "3", "--cols", "3", "--ticks", "18446744073709551616"}, "--ticks"},
        BadArgs{"TicksMissing", Args{"--headless", "--rows", "3", "--cols", "3", "--ticks"}, "--ticks needs a value"},
        BadArgs{"NoSize", Args{"--headless"}, "--headless needs --rows N and --cols M"},
        BadArgs{"NoCols", Args{"--headless", "--rows", "3"}, "--headless needs --rows N and --cols M"},
        BadArgs{"SizeWithoutHeadless", Args{"--rows", "3", "--cols", "3"}, "needs --headless"},
        BadArgs{"FlagTwice", Args{"--headless", "--rows", "3", "--rows", "4", "--cols", "3"}, "--rows is given twice"},
        BadArgs{"LogIsTheDump", Args{"--headless", "--rows", "3", "--cols", "3", "--log", "x", "--dump", "x"},
                "different files"},
        BadArgs{"LogIsTheLoadedDump", Args{"--headless", "--load", "start.dump", "--log", "start.dump"},
                "different files"},
        BadArgs{"RowsDisagreeWithTheDump", Args{"--headless", "--load", "start.dump", "--rows", "5"}, "disagree"},
        BadArgs{"ColsDisagreeWithTheDump",
                Args{"--headless", "--load", "start.dump", "--rows", "20", "--cols", "31", "--dump", "out.dump"},
                "disagree"},
        BadArgs{"SeedWithLoad", Args{"--headless", "--load", "start.dump", "--seed", "1"}, "--seed cannot be used"},
        BadArgs{"LoadMissing", Args{"--headless", "--load", "missing.dump", "--dump", "out.dump"}, "missing.dump"},
        BadArgs{"LoadDirectory", Args{"--headless", "--load", ".", "--dump", "out.dump"}, "cannot read the dump"},
        BadArgs{"PictureSizeZero", Args{"--headless", "--rows", "3", "--cols", "3", "--picture-size", "0x5"},
                "--picture-size"},
        BadArgs{"ThreadsZero", Args{"--headless", "--rows", "3", "--cols", "3", "--threads", "0"},
                "--threads must be an integer from 1 to 64, not '0'"},
        BadArgs{"Threads65", Args{"--headless", "--rows", "3", "--cols", "3", "--threads", "65"},
                "--threads must be an integer from 1 to 64, not '65'"},
        BadArgs{"ThreadsNegative", Args{"--headless", "--rows", "3", "--cols", "3", "--threads", "-1"},
                "--threads must be an integer from 1 to 64, not '-1'"},
        BadArgs{"ThreadsNotANumber", Args{"--headless", "--rows", "3", "--cols", "3", "--threads", "x"},
                "--threads must be an integer from 1 to 64, not 'x'"},
        BadArgs{"ThreadsMissing", Args{"--headless", "--rows", "3", "--cols", "3", "--threads"},
                "--threads needs a value"},
        BadArgs{"ThreadsTwice", Args{"--headless", "--rows", "3", "--cols", "3", "--threads", "2", "--threads", "2"},
                "--threads is given twice"},
        BadArgs{"ThreadsWithoutHeadless", Args{"--threads", "2"}, "--threads needs --headless"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- bad dumps

class BadDumpFile : public ::testing::TestWithParam<testing::CorruptDump> {};

// Each row is a damaged dump with the line and field its message has to name. Output files are
// requested on the command line as well, so the test also proves that the dump is checked before
// they are created.
TEST_P(BadDumpFile, ExitTwoNamingLineAndFieldAndWriteNothing) {
  const testing::CorruptDump& row = GetParam();
  Sandbox box;
  Spit(box.File("bad.dump"), row.text);
  const RunResult result =
      RunVirmal(box, {"--headless", "--load", "bad.dump", "--dump", "out.dump", "--log", "Srag.log", "--quiet"});
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_NE(lines[0].find("bad.dump"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(row.line), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(row.field), std::string::npos) << lines[0];
  // Exactly the input is left: neither out.dump nor Srag.log may exist, not even empty.
  EXPECT_EQ(box.Listing(), std::set<std::string>{"bad.dump"});
}

// The rows come from a function that builds the damaged dumps, so a new kind of damage added there
// is tested here without a change.
INSTANTIATE_TEST_SUITE_P(Rows, BadDumpFile, ::testing::ValuesIn(testing::CorruptDumps()),
                         [](const auto& info) { return info.param.label; });

TEST(BadDumpFile, CutShortSaysWhereItEndsAndHowMuchOfTheMapItHolds) {
  // The first 3,000 bytes of a 20 x 30 dump: once taken for a 1 x 30 map with a bad cap_row.
  Sandbox box;
  // Cut at a byte count, not at a line end, so the last line may be incomplete.
  const std::string cut = GoldenStartDump().substr(0, 3000);
  Spit(box.File("cut.dump"), cut);
  const RunResult result = RunVirmal(box, {"--headless", "--load", "cut.dump", "--dump", "out.dump", "--quiet"});
  EXPECT_EQ(result.exitCode, 2) << result.err;
  // Counting newlines leaves out an unfinished last line, which is how the expected message counts
  // too.
  const auto lines = static_cast<int>(std::count(cut.begin(), cut.end(), '\n'));
  // Two leading lines and the 30 cities of the first row make 32 lines. Only past them does the
  // text show that a row is 30 cities wide, which the last check on the message needs.
  ASSERT_GT(lines, 32) << "the cut falls past the first row";
  const std::string expected = "virmal: bad dump cut.dump, ends after line " + std::to_string(lines) + ": holds " +
                               std::to_string(lines - 2) + " of at least ";
  EXPECT_EQ(result.err.rfind(expected, 0), 0u) << result.err;
  // The message goes on with a number of rows, which is not checked, and the width, which is: 30
  // and not a width guessed from the cut.
  EXPECT_NE(result.err.find(" \u00d7 30 cities\n"), std::string::npos) << result.err;
  EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(box.Listing(), std::set<std::string>{"cut.dump"});
}

// ---------------------------------------------------------------- good runs

TEST(GoodRun, SummaryLineOnStdout) {
  Sandbox box;
  const RunResult result = RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The reference run of this seed ends in tick 16 with one state, "\xd1\xe6\xb7\xce", owning all 9 cities.
  EXPECT_EQ(result.out, "ticks 16 over yes seed 6 states 1 biggest " + Cp1251ToUtf8("\xd1\xe6\xb7\xce") + " size 9\n");
  // With the seed given there is nothing to announce; the seed line on stderr belongs to runs that
  // choose their own.
  EXPECT_EQ(result.err, "");
}

// Runs the seed of the summary test again without a log, to show that logging has no influence on
// the world: the summary is the same and the dump equals the reference after 16 ticks.
TEST(GoodRun, LogNoneWritesNoLogAndTheSameRun) {
  Sandbox box;
  const RunResult result =
      RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--log", "none", "--dump", "out.dump"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // State names are held in code page 1251 and printed as UTF-8, so the expected name is converted
  // before comparing.
  EXPECT_EQ(result.out, "ticks 16 over yes seed 6 states 1 biggest " + Cp1251ToUtf8("\xd1\xe6\xb7\xce") + " size 9\n");
  // "none" is a keyword here, so no file of that name may appear, and the default log must not be
  // written in its place.
  EXPECT_FALSE(fs::exists(box.File("none")));
  EXPECT_FALSE(fs::exists(box.File("Srag.log")));
  EXPECT_EQ(Slurp(box.File("out.dump")), Simulate(3, 3, 6, 16).dump);
}

// With no tick to run, the dump must be the world as generated, and a log from an earlier run must
// still be emptied.
TEST(GoodRun, TicksZeroWritesTheGeneratedWorldAndAnEmptyLog) {
  Sandbox box;
  Spit(box.File("Srag.log"), kEarlierLog);
  const RunResult result =
      RunVirmal(box, {"--headless", "--rows", "3", "--cols", "4", "--seed", "5", "--ticks", "0", "--dump", "out.dump"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Twelve states on a 3 x 4 map: at the start each city is a state of its own.
  EXPECT_EQ(result.out.rfind("ticks 0 over no seed 5 states 12 biggest ", 0), 0u) << result.out;
  EXPECT_EQ(fs::file_size(box.File("Srag.log")), 0u);
  EXPECT_EQ(Slurp(box.File("out.dump")), Simulate(3, 4, 5, 0).dump);
}

// The smallest map allowed. A lone city already owns everything, yet one tick still runs, so the
// summary, the log and the dump must all count 1 rather than 0.
TEST(GoodRun, OneCityMapEndsInItsFirstTick) {
  Sandbox box;
  const RunResult result = RunVirmal(box, {"--headless", "--rows", "1", "--cols", "1", "--seed", "0", "--dump", "out.dump"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.rfind("ticks 1 over yes seed 0 states 1 biggest ", 0), 0u) << result.out;
  const std::string log = Slurp(box.File("Srag.log"));
  EXPECT_EQ(Lines(log).size(), 1u);
  // Log lines end in carriage return and line feed unless told otherwise, the last line included.
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(TicksInDump(Slurp(box.File("out.dump"))), 1u);
}

// Two processes with equal arguments must write equal bytes. Comparing them with each other
// catches chance within a run; comparing with Simulate catches a program that differs from the
// passes it is built on.
TEST(GoodRun, SameSeedTwiceGivesTheSameLogAndDump) {
  const Args args{"--headless", "--rows", "7", "--cols", "13", "--seed", "99", "--ticks", "30", "--dump", "out.dump"};
  // Separate directories, because both runs use the same file names and the second would overwrite
  // the first.
  Sandbox first, second;
  ASSERT_EQ(RunVirmal(first, args).exitCode, 0);
  ASSERT_EQ(RunVirmal(second, args).exitCode, 0);
  const std::string log = Slurp(first.File("Srag.log"));
  const std::string dump = Slurp(first.File("out.dump"));
  // Two empty logs would be equal as well, so the comparison means something only when this holds.
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(Slurp(second.File("Srag.log")) == log);
  EXPECT_TRUE(Slurp(second.File("out.dump")) == dump);
  // And the same as the passes give in this process.
  const Reference ref = Simulate(7, 13, 99, 30);
  EXPECT_TRUE(ref.log == log);
  EXPECT_TRUE(ref.dump == dump);
}

// Without --seed the program picks one and prints it. The test takes that number from stderr,
// passes it to a second run and expects the same dump and log, which is what makes an unseeded run
// repeatable.
TEST(GoodRun, ClockSeedIsPrintedAndRepeatsTheRun) {
  Sandbox first;
  const RunResult result = RunVirmal(first, {"--headless", "--rows", "3", "--cols", "3", "--ticks", "5", "--dump", "out.dump"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_EQ(result.err.rfind("virmal: seed ", 0), 0u) << result.err;
  // The prefix "virmal: seed " is 13 characters long, so what follows it on the line is the
  // number.
  const std::string seed = Lines(result.err)[0].substr(13);
  // The blanks on both sides keep a seed such as 12 from being found inside 123.
  EXPECT_NE(result.out.find(" seed " + seed + " "), std::string::npos) << result.out;
  Sandbox second;
  ASSERT_EQ(RunVirmal(second, {"--headless", "--rows", "3", "--cols", "3", "--ticks", "5", "--dump", "out.dump", "--seed", seed})
                .exitCode,
            0);
  EXPECT_EQ(Slurp(second.File("out.dump")), Slurp(first.File("out.dump")));
  EXPECT_EQ(Slurp(second.File("Srag.log")), Slurp(first.File("Srag.log")));
}

// Loading and dumping with no tick between must give back the same bytes, so nothing in the dump
// may be lost or reformatted on the way through the program.
TEST(GoodRun, LoadThenDumpGivesTheSameBytes) {
  Sandbox box;
  const std::string dump = GoldenStartDump();
  Spit(box.File("start.dump"), dump);
  // Giving the size with --load is allowed as long as it agrees with the dump, here 20 x 30; the
  // rows of bad arguments cover the sizes that disagree.
  const RunResult result = RunVirmal(box, {"--headless", "--load", "start.dump", "--rows", "20", "--cols", "30", "--ticks",
                                     "0", "--dump", "out.dump", "--quiet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The dump's tick and generator state, under names that say so.
  EXPECT_EQ(result.out.rfind("ticks 0 over no tick_reached 30 rng_at_load 143423441 states ", 0), 0u) << result.out;
  EXPECT_TRUE(Slurp(box.File("out.dump")) == dump);
}

// Runs on from a loaded world and checks the three numbers of the summary: 3 ticks in this run, 30
// + 3 = 33 as the tick reached, and the generator state as it was at loading. That last number
// equals the one printed after no ticks at all, so it cannot be the state at the end.
TEST(GoodRun, SummaryAfterALoadSaysTheTickReachedAndTheStateItLoaded) {
  Sandbox box;
  Spit(box.File("start.dump"), GoldenStartDump());
  const RunResult result = RunVirmal(box, {"--headless", "--load", "start.dump", "--ticks", "3", "--quiet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Three ticks run from the dump's tick 30; its generator state is no seed of this run.
  EXPECT_EQ(result.out.rfind("ticks 3 over no tick_reached 33 rng_at_load 143423441 states ", 0), 0u) << result.out;
  EXPECT_EQ(result.out.find(" seed "), std::string::npos) << result.out;
}

// The same run on one thread and on four must agree in summary, log and dump. A result that
// depended on how cities are shared among threads, or on which thread finished first, would show
// here as a differing byte.
TEST(GoodRun, ThreadCountChangesNoByte) {
  // 60 x 60 is large enough for the team to share the tick.
  static_assert(60 * 60 >= kSharedFromCities);
  // Both command lines come from one place, so the thread count is the single difference between
  // the runs.
  auto args = [](const char* threads) {
    return Args{"--headless", "--rows", "60", "--cols", "60", "--seed", "12", "--ticks", "20",
                "--dump",     "out.dump", "--threads", threads, "--quiet"};
  };
  Sandbox one, four;
  const RunResult alone = RunVirmal(one, args("1"));
  const RunResult shared = RunVirmal(four, args("4"));
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  ASSERT_EQ(shared.exitCode, 0) << shared.err;
  EXPECT_EQ(shared.out, alone.out);
  const std::string log = Slurp(one.File("Srag.log"));
  const std::string dump = Slurp(one.File("out.dump"));
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(Slurp(four.File("Srag.log")) == log);
  EXPECT_TRUE(Slurp(four.File("out.dump")) == dump);
  // The reference guards against the case where both runs agree but are wrong in the same way.
  const Reference ref = Simulate(60, 60, 12, 20);
  EXPECT_TRUE(ref.log == log);
  EXPECT_TRUE(ref.dump == dump);
}

TEST(GoodRun, HelpGoesToStdout) {
  Sandbox box;
  const RunResult result = RunVirmal(box, {"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("--headless"), std::string::npos);
  // Asking for help is not a run, so not even the default log may be created.
  EXPECT_TRUE(box.Listing().empty());
}

// ---------------------------------------------------------------- log faults

TEST(LogFault, DirectoryThatDoesNotExist) {
  Sandbox box;
  // The directory part is missing, and the program must report that rather than create it.
  const RunResult result =
      RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--log", "nodir/Srag.log"});
  // Refused before the run like every output that cannot be written.
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(result.out.empty()) << result.out;
  ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
  EXPECT_NE(result.err.find("nodir/Srag.log"), std::string::npos) << result.err;
  // The expected words come from strerror in the test itself, so they follow the system's own text
  // for the error.
  EXPECT_NE(result.err.find(std::strerror(ENOENT)), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(box.File("nodir")));
}

// The path exists but cannot be opened for writing because it is a directory. This counts as a
// refusal before the run, exit code 2, with the system's own reason in the message.
TEST(LogFault, PathIsADirectory) {
  Sandbox box;
  fs::create_directories(box.File("logs"));
  const RunResult result = RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--log", "logs"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(result.out.empty()) << result.out;
  EXPECT_NE(result.err.find("logs"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(std::strerror(EISDIR)), std::string::npos) << result.err;
}

// Opening /dev/full succeeds and writing to it fails, so the fault appears after the run has
// begun. That is why the exit code is 1 here and not the 2 of a log that cannot be opened. The
// dump must still be written, and must hold a whole tick.
TEST(LogFault, FullDeviceStillDumpsTheLastCompleteTick) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Sandbox box;
  const RunResult result =
      RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--log", "/dev/full", "--dump", "out.dump"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("/dev/full"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(std::strerror(ENOSPC)), std::string::npos) << result.err;
  // The first tick always logs its leader, so its write fails; the log's
  // thread writes it while the second tick runs, and the run stops after that one.
  const std::string dump = Slurp(box.File("out.dump"));
  ASSERT_FALSE(dump.empty());
  const uint64_t ticks = TicksInDump(dump);
  // An exact number, so a change in when the log's failure is noticed will show here, even if the
  // dump remains consistent.
  EXPECT_EQ(ticks, 2u);
  EXPECT_NE(result.err.find("stopped after tick 2"), std::string::npos) << result.err;
  // The reference is run for as many ticks as the dump claims, which rules out a world saved
  // halfway through a tick.
  EXPECT_TRUE(dump == Simulate(3, 3, 6, ticks).dump);
}

TEST(LogFault, WriteFailingInTheMiddleOfARun) {
  // A file size limit makes the log's writes fail once it has grown past it,
  // some ticks into the run; the dump is far smaller and still fits.
  constexpr long kLimit = 300000;
  Sandbox box;
  // The first limit given to the child is its largest file size. No tick count is given, so the
  // run goes on until the log passes 300000 bytes and a write fails.
  const RunResult result =
      RunVirmal(box, {"--headless", "--rows", "20", "--cols", "30", "--seed", "777", "--dump", "out.dump"}, {kLimit, std::nullopt});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("Srag.log"), std::string::npos) << result.err;
  // A write past the size limit also raises SIGXFSZ, which ends a process by default. Getting this
  // message and exit code 1 means that the program lived through it and reported the failed write.
  EXPECT_NE(result.err.find(std::strerror(EFBIG)), std::string::npos) << result.err;
  const std::string dump = Slurp(box.File("out.dump"));
  ASSERT_FALSE(dump.empty());
  const uint64_t ticks = TicksInDump(dump);
  // Shows that the failure came during the run and not at the first write, as in the test above.
  EXPECT_GT(ticks, 1u);
  // The tick count is taken from the dump, since the tick at which the limit strikes is not fixed
  // here.
  const Reference ref = Simulate(20, 30, 777, ticks);
  EXPECT_TRUE(dump == ref.dump) << "the dump is not the world after tick " << ticks;
  const std::string log = Slurp(box.File("Srag.log"));
  EXPECT_LE(log.size(), static_cast<std::size_t>(kLimit));
  // The ticks that were run produce more log than reached the disk; otherwise the limit would not
  // have been what ended the run.
  EXPECT_GT(ref.log.size(), log.size());
  // Comparing just the first log.size() bytes of the reference makes this a prefix check. The log
  // may stop in the middle of a line, but what was written before that must be right.
  EXPECT_TRUE(ref.log.compare(0, log.size(), log) == 0) << "the log is not a prefix of the run's log";
}

// ---------------------------------------------------------------- stop signals

struct StopCase {
  const char* label;
  int sig;
  // Drawn: the run goes through the window's module, whose stop handlers
  // must set the program's one stop request.
  bool png;
};
// Names the case in failure messages, found by GoogleTest through the argument's type.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.label; }

class StopSignal : public ::testing::TestWithParam<StopCase> {};

// Starts a long run in a child process, waits until its log holds something, sends the signal and
// checks how the run ended. A stop request must let the current tick finish and then write the
// summary, log and dump as after a normal end, so the outputs can be compared with a reference of
// the same number of ticks.
TEST_P(StopSignal, EndsAfterAWholeTickWithACompleteLog) {
  const int sig = GetParam().sig;
  Sandbox box;
  // Far too large to end by itself in the time the test takes.
  std::vector<std::string> args{"--headless", "--rows", "200", "--cols", "200", "--seed", "3", "--dump", "out.dump", "--quiet"};
  // Asking for a picture is what makes this a drawn run; 400x200 keeps the picture small beside a
  // map of 200 x 200 cities.
  if (GetParam().png) {
    for (const char* more : {"--png", "out.png", "--picture-size", "400x200"}) args.emplace_back(more);
  }
  // Returns while the child is still running, unlike RunVirmal, so a signal can be sent in the
  // middle of the run.
  const pid_t pid = Spawn(box, args);
  ASSERT_GT(pid, 0);
  // The stop handlers are in place before the first line is written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  std::error_code ec;
  // Waits for a log that exists and is not empty. For a missing file file_size returns the largest
  // value, not 0, and sets ec, so both parts are needed; each call sets ec anew, and the call has
  // to come first.
  while (fs::file_size(box.File("Srag.log"), ec) == 0 || ec) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // The killed child still has to be collected before the test gives up, or it would stay
      // behind as a zombie.
      Wait(box, pid);
      FAIL() << "the run wrote no log";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Zero means that the signal was sent to a process that exists.
  ASSERT_EQ(::kill(pid, sig), 0);
  const RunResult result = Wait(box, pid);
  // The run must end by its own exit. A signal number here would mean that no handler caught it
  // and the outputs were cut off.
  EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
  // The shell's convention for a run ended by a signal: SIGINT is 2 and gives 130, SIGTERM is 15
  // and gives 143, SIGHUP is 1 and gives 129.
  EXPECT_EQ(result.exitCode, 128 + sig) << result.err;
  EXPECT_EQ(result.out.rfind("ticks ", 0), 0u) << result.out;
  const std::string log = Slurp(box.File("Srag.log"));
  // Must hold before the last two characters are taken, since the start position is unsigned and
  // would wrap on a shorter log.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // Whole ticks: the log and the dump are exactly those of the ticks the dump counts.
  const std::string dump = Slurp(box.File("out.dump"));
  // When the signal lands is a matter of timing, so the number of ticks is read from the dump
  // instead of being expected in advance.
  const uint64_t ticks = TicksInDump(dump);
  ASSERT_GE(ticks, 1u);
  const Reference ref = Simulate(200, 200, 3, ticks);
  EXPECT_TRUE(ref.dump == dump) << "the dump is not the world after tick " << ticks;
  EXPECT_TRUE(ref.log == log) << "the log holds " << log.size() << " bytes, " << ticks << " whole ticks hold "
                              << ref.log.size();
  if (GetParam().png) {
    EXPECT_GT(fs::file_size(box.File("out.png"), ec), 0u) << "the picture of the last tick";
  }
}

// SIGHUP: the terminal the run was started from was closed.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(StopCase{"Sigint", SIGINT, false}, StopCase{"Sigterm", SIGTERM, false},
                                           StopCase{"Sighup", SIGHUP, false}
#if VIRMAL_WITH_WINDOW
                                           ,
                                           StopCase{"SigintDrawn", SIGINT, true}
#endif
                                           ),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
