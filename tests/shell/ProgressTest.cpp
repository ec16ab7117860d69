// The progress line: what it says, how often it is redrawn and that it is
// cleared, and that it shows only when both stdout and stderr are a terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "shell/ProgramRun.h"
#include "shell/Progress.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Sandbox;
using testing::Slurp;
using Args = std::vector<std::string>;

// ---------------------------------------------------------------- the text

struct ProgressCase {
  const char* label;
  uint64_t tick;
  // The tick the run started from. `total` counts from here, so 5000 and 100 show as "of 5100".
  uint64_t firstTick;
  // Empty when the run has no limit; the share and the time left are then missing from the text.
  std::optional<uint64_t> total;
  // Ticks per second, with 0 for not known yet, which leaves out both the rate and the time left.
  double rate;
  const char* text;
};

void PrintTo(const ProgressCase& row, std::ostream* os) { *os << row.label; }

class ProgressText : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressText, SaysTheTickTheShareTheRateAndTheTimeLeft) {
  const ProgressCase& row = GetParam();
  EXPECT_EQ(FormatProgress(row.tick, row.firstTick, row.total, row.rate), row.text);
}

// The share is rounded down and the seconds left are rounded up: 849 of 10000 is 8.49%, shown as
// 8.4%, and the 9151 ticks left at 412.3 a second take 22.2 s, shown as 23. After the load 34 of
// 100 ticks are done, and 66 at 2.5 a second make 26.4 s, shown as 27. From an hour up the seconds
// are dropped: 999999 ticks at 100 a second are about 10000 s, or 2 h 46 min.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressText,
    ::testing::Values(
        ProgressCase{"NoTotalNoRateYet", 1, 0, std::nullopt, 0, "tick 1"},
        ProgressCase{"NoTotal", 849, 0, std::nullopt, 412.3, "tick 849, 412 ticks/s"},
        ProgressCase{"Total", 849, 0, 10000, 412.3, "tick 849 of 10000 (8.4%), 412 ticks/s, 23 s left"},
        ProgressCase{"TotalNoRateYet", 1, 0, 5, 0, "tick 1 of 5 (20.0%)"},
        // After a load the ticks count on from the dump's, and the share is of the ticks asked for.
        ProgressCase{"AfterALoad", 5034, 5000, 100, 2.5, "tick 5034 of 5100 (34.0%), 2.5 ticks/s, 27 s left"},
        ProgressCase{"Minutes", 1, 0, 1001, 10, "tick 1 of 1001 (0.0%), 10 ticks/s, 1 min 40 s left"},
        ProgressCase{"Hours", 1, 0, 1000000, 100, "tick 1 of 1000000 (0.0%), 100 ticks/s, 2 h 46 min left"},
        ProgressCase{"Slow", 3, 0, std::nullopt, 0.25, "tick 3, 0.25 ticks/s"},
        ProgressCase{"ShareRoundedDown", 999, 0, 1000, 50, "tick 999 of 1000 (99.9%), 50 ticks/s, 1 s left"},
        ProgressCase{"Done", 100, 0, 100, 50, "tick 100 of 100 (100.0%), 50 ticks/s"},
        ProgressCase{"EndlessTotal", 7, 0, UINT64_MAX, 1000, "tick 7 of 18446744073709551615 (0.0%), 1000 ticks/s"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- drawing

TEST(ProgressLine, DrawsAtOnceThenAtMostFourTimesASecondAndClearsWhatItDrew) {
  using Clock = ProgressLine::Clock;
  using std::chrono::milliseconds;
  // The test hands in every time itself, so it needs no sleeping and does not depend on the
  // machine's speed.
  const Clock::time_point start{};
  std::ostringstream screen;
  ProgressLine line(screen, 0, 10, start);
  line.Update(1, start + milliseconds(1));
  EXPECT_EQ(screen.str(), "\rtick 1 of 10 (10.0%)");
  line.Update(2, start + milliseconds(100));  // too soon
  EXPECT_EQ(screen.str(), "\rtick 1 of 10 (10.0%)");
  // The rate is 4 ticks in 0.4 s, or 10 a second, and the 6 ticks left take 0.6 s, rounded up to
  // 1.
  line.Update(4, start + milliseconds(400));
  const std::string second = "\rtick 4 of 10 (40.0%), 10 ticks/s, 1 s left";
  EXPECT_EQ(screen.str(), "\rtick 1 of 10 (10.0%)" + second);
  screen.str("");
  // 10 ticks in 1.4 s are 7.14 a second, shown as 7.1. No time left is given once the total is
  // reached.
  line.Update(10, start + milliseconds(1400));
  // A shorter line blanks what the longer one left.
  const std::string third = "tick 10 of 10 (100.0%), 7.1 ticks/s";
  // The 1 taken off is the '\r' at the start of `second`. Its text has 42 characters and the new
  // one 35, so 7 blanks follow.
  EXPECT_EQ(screen.str(), "\r" + third + std::string(second.size() - 1 - third.size(), ' '));
  screen.str("");
  line.Clear();
  // Only the 35 characters of the last text are blanked, as the padding after it is blank already.
  // The closing '\r' lets the next output start at the left edge.
  EXPECT_EQ(screen.str(), "\r" + std::string(third.size(), ' ') + "\r");
  screen.str("");
  line.Clear();
  EXPECT_EQ(screen.str(), "") << "nothing left to clear";
}

TEST(ProgressLine, RateFollowsTheLastSeconds) {
  using Clock = ProgressLine::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point start{};
  std::ostringstream screen;
  ProgressLine line(screen, 0, std::nullopt, start);
  // 100 ticks a second for 10 s, then 10 a second.
  uint64_t tick = 0;
  // 40 updates of 25 ticks bring the count to 1000 at 10 s.
  for (int ms = 250; ms <= 10000; ms += 250) line.Update(tick += 25, start + milliseconds(ms));
  // 24 updates of 2 ticks add 48. Two ticks in 250 ms are 8 a second, while the average since the
  // start would be 65.5, so the expected 8.0 shows that the fast stretch no longer counts.
  for (int ms = 10250; ms <= 16000; ms += 250) line.Update(tick += 2, start + milliseconds(ms));
  const std::string text = screen.str();
  // Each drawing begins with '\r', so what follows the last one is the last drawing. Its padding
  // is cut off before comparing.
  const std::string last = text.substr(text.rfind('\r') + 1);
  EXPECT_EQ(last.substr(0, last.find_last_not_of(' ') + 1), "tick 1048, 8.0 ticks/s") << last;
}

// ---------------------------------------------------------------- on a terminal

struct TerminalRun {
  // Stays -1 when no terminal could be made or a signal ended the program, so the tests' check for
  // 0 fails in both cases.
  int exitCode = -1;
  std::string screen;  // what the terminal received
};

// Runs the program with stdout and stderr on a terminal of its own, or only
// stderr when `stdoutToFile`, whose output then lands in the sandbox's stdout file.
TerminalRun RunOnTerminal(const Sandbox& box, const Args& args, bool stdoutToFile = false) {
  std::vector<std::string> full{VIRMAL_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string work = box.Work().string(), out = box.Out().string();
  TerminalRun run;
  int master = -1;
  // The child starts with stdin, stdout and stderr on the new terminal, and this process reads
  // from the other end through `master`.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return run;
  if (pid == 0) {
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    // Only descriptor 1 is moved, so stderr is still a terminal.
    if (stdoutToFile) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0) ::_exit(126);
      ::dup2(o, 1);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  char buffer[4096];
  // Reading comes before waitpid: a child that fills the terminal's buffer would block, and
  // waiting for it first would then never end.
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.screen.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program and its terminal are gone
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(ProgressOnATerminal, ShowsTheTickOfTheTotalAndIsClearedBeforeTheSummary) {
  Sandbox box;
  const TerminalRun run = RunOnTerminal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--ticks", "5"});
  ASSERT_EQ(run.exitCode, 0) << run.screen;
  const std::size_t first = run.screen.find("\rtick 1 of 5 (20.0%)");
  ASSERT_NE(first, std::string::npos) << run.screen;
  // The last thing before the summary takes the line away.
  const std::size_t summary = run.screen.find("ticks 5 over no seed 6 ");
  ASSERT_NE(summary, std::string::npos) << run.screen;
  EXPECT_GT(summary, first);
  // Everything up to the summary must end in '\r', blanks, '\r', the form in which the line is
  // cleared. The search starts at size - 2, just before the closing '\r', and walks back over the
  // blanks to the '\r' that opens them.
  const std::string before = run.screen.substr(0, summary);
  ASSERT_EQ(before.back(), '\r') << run.screen;
  const std::size_t blanks = before.find_last_not_of(' ', before.size() - 2);
  ASSERT_NE(blanks, std::string::npos);
  EXPECT_EQ(before[blanks], '\r') << "the line is blanked from its start";
  // The difference is the number of blanks. They must cover at least the first text drawn, 19
  // characters.
  EXPECT_GE(before.size() - 2 - blanks, std::string("tick 1 of 5 (20.0%)").size());
}

TEST(ProgressOnATerminal, WithoutTicksShowsTheTickAlone) {
  Sandbox box;
  // With no limit this world ends by itself at tick 16, hence "over yes" in the summary.
  const TerminalRun run = RunOnTerminal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6"});
  ASSERT_EQ(run.exitCode, 0) << run.screen;
  EXPECT_NE(run.screen.find("\rtick 1"), std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find(" of "), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("ticks 16 over yes seed 6 "), std::string::npos) << run.screen;
}

TEST(ProgressOnATerminal, NeverWithQuiet) {
  Sandbox box;
  const TerminalRun run =
      RunOnTerminal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--ticks", "5", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.screen;
  EXPECT_EQ(run.screen.find("\rtick"), std::string::npos) << run.screen;
  // rfind with position 0 matches only at the start, so the summary is the first thing the
  // terminal gets.
  EXPECT_EQ(run.screen.rfind("ticks 5 over no seed 6 ", 0), 0u) << run.screen;
}

TEST(ProgressOnATerminal, NeverWhenStdoutIsNotOne) {
  // A script that keeps the summary in a file while a person watches stderr gets no line in between.
  Sandbox box;
  const TerminalRun run =
      RunOnTerminal(box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--ticks", "5"}, true);
  ASSERT_EQ(run.exitCode, 0) << run.screen;
  // stderr alone is on the terminal here, so an empty screen means that neither progress nor a
  // message was written to it.
  EXPECT_EQ(run.screen, "");
  EXPECT_EQ(Slurp(box.Out()).rfind("ticks 5 over no seed 6 ", 0), 0u);
}

}  // namespace
}  // namespace virmal
