// The options of the video and of the log's other forms, and `virmal log`, as
// a user meets them: bad values are refused before any file is touched, and
// the log command prints what the log holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "log/Utf8.h"
#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Lines;
using testing::RunResult;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Slurp;
using testing::Spit;

using Args = std::vector<std::string>;

// One command line that must be refused; `label` ends up in the test's name, so it must be unique
// and hold no spaces or punctuation.
struct BadArgs {
  const char* label;
  Args args;
  const char* problem;  // the message must hold this
};

// Lets gtest show a failing row by its label in place of the struct's raw bytes.
void PrintTo(const BadArgs& row, std::ostream* os) { *os << row.label; }

class BadRecordAndLogArguments : public ::testing::TestWithParam<BadArgs> {};

TEST_P(BadRecordAndLogArguments, ExitTwoWithOneMessageAndTouchNoFile) {
  const BadArgs& row = GetParam();
  Sandbox box;
  // Srag.log is the log's default name, so a run that opened it before checking its options would
  // change this text or the listing.
  Spit(box.File("Srag.log"), "an earlier run\r\n");
  const std::set<std::string> before = box.Listing();
  const RunResult result = RunVirmal(box, row.args);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  const std::vector<std::string> lines = Lines(result.err);
  // ASSERT, because lines[0] is read next and would not exist if stderr were empty.
  ASSERT_EQ(lines.size(), 1u) << result.err;
  // A match at position 0 means that the message begins with the program's name.
  EXPECT_EQ(lines[0].rfind("virmal", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(row.problem), std::string::npos) << lines[0];
  EXPECT_EQ(box.Listing(), before);
  EXPECT_EQ(Slurp(box.File("Srag.log")), "an earlier run\r\n");
}

const Args kRun = {"--headless", "--rows", "3", "--cols", "3", "--seed", "1"};
// Puts the new options after kRun, which makes a valid headless run without them, so the refusal
// is due to what the row adds. Rows about the window leave this out and give Args alone, as kRun
// holds --headless.
Args With(Args more) {
  Args args = kRun;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Several values are chosen so that just one rule can refuse them. 16386 and 0 are even, so it is
// their size that counts, while 65 is refused for being odd. 1e2 would be 100, well within the
// range of --record-fps, so it is the notation that is refused. "mp4" has the right letters but no
// dot. Rows whose text is only the option's name check that the right option is blamed and leave
// the wording open.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadRecordAndLogArguments,
    ::testing::Values(
        BadArgs{"RecordAvi", With({"--record", "run.avi"}), "--record must end in .mp4 (H.264) or .webm (VP9), not 'run.avi'"},
        BadArgs{"RecordNoExtension", With({"--record", "mp4"}), "--record must end in .mp4"},
        BadArgs{"RecordInTheWindow", Args{"--record", "run.mp4"}, "--record needs --headless"},
        BadArgs{"RecordMissingDirectory", With({"--record", "none/run.mp4"}),
                "cannot write the video none/run.mp4: its directory none: No such file or directory"},
        BadArgs{"RecordIsTheLog", With({"--record", "x.mp4", "--log", "x.mp4"}), "must name different files"},
        BadArgs{"RecordIsADirectory", With({"--record", ".mp4/"}), "--record must end in .mp4"},
        BadArgs{"EveryWithoutRecord", With({"--record-every", "2"}), "--record-every needs --record FILE"},
        BadArgs{"SizeWithoutRecord", With({"--record-size", "64x48"}), "--record-size needs --record FILE"},
        BadArgs{"FpsWithoutRecord", With({"--record-fps", "5"}), "--record-fps needs --record FILE"},
        BadArgs{"EveryZero", With({"--record", "r.mp4", "--record-every", "0"}), "--record-every must be a whole number of 1 or more"},
        BadArgs{"EveryNegative", With({"--record", "r.mp4", "--record-every", "-2"}), "--record-every"},
        BadArgs{"SizeOdd", With({"--record", "r.mp4", "--record-size", "65x48"}), "--record-size must be WxH with even sides"},
        BadArgs{"SizeTooSmall", With({"--record", "r.mp4", "--record-size", "0x48"}), "--record-size"},
        BadArgs{"SizeTooLarge", With({"--record", "r.mp4", "--record-size", "16386x48"}), "--record-size"},
        BadArgs{"SizeNoX", With({"--record", "r.mp4", "--record-size", "64"}), "--record-size"},
        BadArgs{"FpsZero", With({"--record", "r.mp4", "--record-fps", "0"}), "--record-fps must be a number above 0 and at most 1000"},
        BadArgs{"FpsNegative", With({"--record", "r.mp4", "--record-fps", "-5"}), "--record-fps"},
        BadArgs{"FpsAbove1000", With({"--record", "r.mp4", "--record-fps", "1000.5"}), "--record-fps"},
        BadArgs{"FpsExponent", With({"--record", "r.mp4", "--record-fps", "1e2"}), "--record-fps"},
        BadArgs{"FpsNotANumber", With({"--record", "r.mp4", "--record-fps", "nan"}), "--record-fps"},
        BadArgs{"EncodingUnknown", With({"--log-encoding", "koi8-r"}), "--log-encoding must be cp1251 or utf-8, not 'koi8-r'"},
        BadArgs{"EolUnknown", With({"--log-eol", "cr"}), "--log-eol must be crlf or lf, not 'cr'"},
        BadArgs{"TicksGivenAValue", With({"--log-ticks=yes"}), "--log-ticks takes no value"},
        // The window takes the log's forms too, and checks them as headless does.
        BadArgs{"EncodingUnknownInTheWindow", Args{"--log-encoding", "koi8-r"}, "--log-encoding must be cp1251 or utf-8"},
        BadArgs{"EolUnknownInTheWindow", Args{"--log-eol", "cr"}, "--log-eol must be crlf or lf"},
        BadArgs{"TicksGivenAValueInTheWindow", Args{"--log-ticks=yes"}, "--log-ticks takes no value"},
        BadArgs{"ViewUnknown", With({"--view", "nice"}), "--view must be designed or clear, not 'nice'"},
        BadArgs{"LogCommandWithoutAFile", Args{"log"}, "FILE is required"},
        BadArgs{"LogCommandUnknownOption", Args{"log", "Srag.log", "--bogus"}, "--bogus"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LogCommand, PrintsTheRunsLogAsUtf8LinesAndGrepKeepsTheMatches) {
  Sandbox box;
  // No --log is given, so the log goes to Srag.log, where the commands below read it.
  ASSERT_EQ(RunVirmal(box, {"--headless", "--rows", "6", "--cols", "8", "--seed", "4", "--quiet"}).exitCode, 0);
  const std::string log = Slurp(box.File("Srag.log"));
  std::string expected;
  // The expected text is made from the log's own bytes: Lines splits at '\n' and leaves the '\r',
  // which is taken off before the line is converted from CP1251 and ended with a plain '\n'.
  for (const std::string& line : Lines(log)) {
    std::string plain = line;
    if (!plain.empty() && plain.back() == '\r') plain.pop_back();
    expected += Cp1251ToUtf8(plain) + "\n";
  }
  // Stops the test if the run logged next to nothing, since comparing two empty texts would prove
  // little.
  ASSERT_GT(expected.size(), 1000u);
  const RunResult all = RunVirmal(box, {"log", "Srag.log"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.err, "");
  EXPECT_TRUE(all.out == expected);

  // The text to find is UTF-8 while the log is read as CP1251, so a match shows that the two are
  // compared in one encoding. The option stands before the file name here.
  const RunResult some = RunVirmal(box, {"log", "--grep", "Недовольные жители", "Srag.log"});
  EXPECT_EQ(some.exitCode, 0) << some.err;
  std::string kept;
  // Filters the expected UTF-8 lines in the same way, so both order and line ends must agree with
  // what the command prints.
  for (const std::string& line : Lines(expected)) {
    if (line.find("Недовольные жители") != std::string::npos) kept += line + "\n";
  }
  // Without a matching line `kept` would be empty, and a command that printed nothing would pass.
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(some.out, kept);
}

TEST(LogCommand, AMissingLogIsNamed) {
  Sandbox box;
  const RunResult result = RunVirmal(box, {"log", "none.log"});
  EXPECT_EQ(result.exitCode, 2);
  // The whole of stderr is compared, so nothing may be added to this one line. The file is named
  // as the user typed it, not by its full path, and the reason is the system's own text for a
  // missing file.
  EXPECT_EQ(result.err, "virmal: cannot read the log none.log: No such file or directory\n");
}

}  // namespace
}  // namespace virmal
