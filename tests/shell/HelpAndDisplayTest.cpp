// What the command line tells a person: help that says what every option does,
// the version, values given as --opt=value, and the window's refusals made
// before Qt starts (no display, a bad saved world).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::EnvironmentWithout;
using testing::Lines;
using testing::RunResult;
using testing::RunSetup;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Slurp;
using testing::Spit;
using Args = std::vector<std::string>;

// ---------------------------------------------------------------- help and version

TEST(Help, SaysWhatEveryOptionDoesWithItsRangeAndDefault) {
  Sandbox box;
  const RunResult result = RunVirmal(box, {"--help"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string& help = result.out;
  // A flag that takes a value is sought together with its placeholder, so help that lists --rows
  // but drops the N fails here too.
  for (const char* flag : {"--seed S", "--load FILE", "--headless", "--rows N", "--cols M", "--ticks T", "--threads K",
                           "--quiet", "--log FILE", "--dump FILE", "--png FILE", "--picture-size WxH", "--help",
                           "--version"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
  for (const char* detail : {"0 to 4294967295", "1 to 200", "1 to 64", "default Srag.log", "default 1920x1012",
                             "each side 1 to 16384", "--opt=value", "Exit status", "tick_reached", "rng_at_load",
                             "continue", "progress line"}) {
    EXPECT_NE(help.find(detail), std::string::npos) << detail;
  }
  // How to run without a display, as a command that works.
  EXPECT_NE(help.find("virmal --headless --rows 20 --cols 30"), std::string::npos);
  // The usage lines scripts have known stay.
  EXPECT_NE(help.find("usage: virmal [--seed S | --load FILE]\n"), std::string::npos);
  // The seven leading spaces are part of the match: they are as wide as "usage: ", so this second
  // form lines up under the first.
  EXPECT_NE(help.find("       virmal --headless --rows N --cols M [--seed S]"), std::string::npos);
  for (const std::string& line : Lines(help)) {
    std::size_t characters = 0;
    // Counts characters, not bytes, taking the text as UTF-8: a continuation byte has 10 as its
    // top bits and is skipped. For the pair D0 96, D0 & C0 is C0 and counts, 96 & C0 is 80 and
    // does not, so the letter adds one to the width.
    for (char ch : line) characters += (static_cast<unsigned char>(ch) & 0xc0) != 0x80;
    EXPECT_LE(characters, 100u) << line;
  }
  // Asking for help starts no run, so not even the default log may appear in the directory.
  EXPECT_TRUE(box.Listing().empty());
}

TEST(Help, ShortFlagGivesTheSameText) {
  Sandbox box;
  const RunResult longer = RunVirmal(box, {"--help"});
  const RunResult shorter = RunVirmal(box, {"-h"});
  EXPECT_EQ(shorter.exitCode, 0);
  EXPECT_EQ(shorter.out, longer.out);
}

TEST(Version, NamesTheProjectVersionAndTheCommit) {
  Sandbox box;
  const RunResult result = RunVirmal(box, {"--version"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The commit is the one the build saw; a later commit shows after the next build.
  const std::string head = std::string("virmal ") + VIRMAL_VERSION + " (commit ";
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  ASSERT_EQ(result.out.rfind(head, 0), 0u) << result.out;
  // Guards the subtraction below: if the output were the head alone, size - head - 2 would wrap
  // round to a huge length. It also keeps the closing ")\n" from overlapping the head.
  ASSERT_GE(result.out.size(), head.size() + 2);
  ASSERT_EQ(result.out.substr(result.out.size() - 2), ")\n") << result.out;
  // What stands between the head and ")\n": with a head of 20 bytes and an output of 29, 29 - 20 -
  // 2 leaves a commit of 7 characters.
  const std::string commit = result.out.substr(head.size(), result.out.size() - head.size() - 2);
  // From git's shortest abbreviation to a full SHA-1, in lower case only.
  const bool hex = commit.size() >= 4 && commit.size() <= 40 && commit.find_first_not_of("0123456789abcdef") == std::string::npos;
  EXPECT_TRUE(hex || commit == "unknown") << commit;
  EXPECT_TRUE(box.Listing().empty());
}

// ---------------------------------------------------------------- --opt=value

TEST(OptionValues, WithAnEqualsSignGiveTheSameRun) {
  // Both runs write the same file names, so each needs a directory of its own for the results to
  // be compared afterwards.
  Sandbox spaced, joined;
  const RunResult a = RunVirmal(spaced, {"--headless", "--rows", "7", "--cols", "13", "--seed", "99", "--ticks", "30",
                                         "--dump", "out.dump", "--threads", "2"});
  const RunResult b = RunVirmal(joined, {"--headless", "--rows=7", "--cols=13", "--seed=99", "--ticks=30",
                                         "--dump=out.dump", "--threads=2"});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_EQ(b.out, a.out);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
  EXPECT_TRUE(Slurp(joined.File("out.dump")) == Slurp(spaced.File("out.dump")));
  // Neither run passes --log, so both logs land under the default name.
  EXPECT_TRUE(Slurp(joined.File("Srag.log")) == Slurp(spaced.File("Srag.log")));
}

TEST(OptionValues, AValueMayLookLikeAnOptionAfterAnEqualsSign) {
  // A file name that begins with dashes is no option once joined to its flag.
  Sandbox box;
  const RunResult result =
      RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--dump=--odd.dump", "--quiet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(box.File("--odd.dump")));
}

// ---------------------------------------------------------------- the window without a display

struct NoDisplay {
  // Also becomes the end of the test's name, so it must be unique among the rows and hold only
  // letters, digits or underscores.
  const char* label;
  std::vector<std::string> environment;  // set after DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are dropped
  // A part of the expected message, not all of it.
  const char* why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoDisplay; without it a failing row would be shown as raw bytes.
void PrintTo(const NoDisplay& row, std::ostream* os) { *os << row.label; }

class WindowWithoutDisplay : public ::testing::TestWithParam<NoDisplay> {};

TEST_P(WindowWithoutDisplay, SaysSoInOneLineAndHowToRunHeadless) {
  const NoDisplay& row = GetParam();
  Sandbox box;
  RunSetup setup;
  // The tester's own display settings go first, or a desktop session would give the window a
  // display and the refusal would never come.
  setup.environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, row.environment);
  const RunResult result = RunVirmal(box, {"--seed", "1"}, setup);
  // An abort inside Qt would show up as a signal; the refusal has to be an ordinary exit.
  EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  const std::vector<std::string> lines = Lines(result.err);
  // Stops the test here on failure, since lines[0] is read below.
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind("virmal: no display for the window (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(row.why), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("--headless --rows N --cols M"), std::string::npos) << lines[0];
  EXPECT_TRUE(box.Listing().empty()) << "the window's log is not made";
}

// A row gives the environment and the reason it must produce. The label names the test, as in
// Rows/WindowWithoutDisplay.SaysSoInOneLineAndHowToRunHeadless/NothingSet.
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowWithoutDisplay,
    ::testing::Values(NoDisplay{"NothingSet", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      // A display number no server here listens on: Qt aborted on this one.
                      NoDisplay{"XDisplayThatDoesNotAnswer", {"DISPLAY=:64999"}, "the X display :64999 does not answer"},
                      NoDisplay{"DisplayNotANumber", {"DISPLAY=nonsense"}, "does not answer"},
                      NoDisplay{"WaylandThatDoesNotAnswer", {"WAYLAND_DISPLAY=virmal-none", "XDG_RUNTIME_DIR=/tmp"},
                                "the Wayland display virmal-none does not answer"},
                      NoDisplay{"XPlatformWithoutDisplay", {"QT_QPA_PLATFORM=xcb"}, "DISPLAY is not set"}),
    [](const auto& info) { return std::string(info.param.label); });

// A plain test may share the name: the parameterised ones are registered under
// Rows/WindowWithoutDisplay, so the two kinds of fixture do not meet in one suite.
TEST(WindowWithoutDisplay, HeadlessRunsNeedNone) {
  Sandbox box;
  RunSetup setup;
  setup.environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  const RunResult result = RunVirmal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6"}, setup);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// ---------------------------------------------------------------- the window's --load

TEST(WindowLoad, ABadDumpIsRefusedBeforeTheWindowOpens) {
  Sandbox box;
  const std::string dump = testing::GoldenStartDump();
  // The cut must fall inside the dump: were the golden dump 3000 bytes or shorter, substr would
  // return it whole and the file would no longer be a bad one.
  Spit(box.File("cut.dump"), dump.substr(0, 3000));
  Spit(box.File("Srag.log"), "an earlier run\r\n");
  RunSetup setup;
  // The offscreen platform needs no display server, so a missing display cannot be what ends these
  // runs.
  setup.environment = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"}, {"QT_QPA_PLATFORM=offscreen"});
  // One file is there but cut short, the other was never written; args[1] is the name the message
  // has to give.
  for (const Args& args : {Args{"--load", "cut.dump"}, Args{"--load", "missing.dump"}}) {
    const RunResult result = RunVirmal(box, args, setup);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find(args[1]), std::string::npos) << lines[0];
    // Checked after each run, so a failure shows which of the two bad files cost the earlier log
    // its contents.
    EXPECT_EQ(Slurp(box.File("Srag.log")), "an earlier run\r\n") << "the window's log is emptied only when it opens";
  }
}

}  // namespace
}  // namespace virmal
