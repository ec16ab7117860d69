// The program's sweep with several jobs: stopped by a signal or killed, it
// resumes to the same bytes; shards started together share a directory.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/Fixture.h"
#include "sweep/SweepFixture.h"

// POSIX leaves this declaration to the program. Start passes it on so that the child gets the
// test's environment.
extern char** environ;

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using virmal::testing::Slurp;

// The signals that stop a sweep with the files it wrote whole, as its help says.
const std::vector<std::pair<int, std::string>> kStopSignals = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

class SweepProgram : public testing::SweepDirTest {
 protected:
  // Long enough that a signal finds it running: 40 runs of a few hundred ticks.
  std::vector<std::string> Plan(const std::string& out) {
    return {"sweep", "--maps", "30x30", "--seeds", "1-40", "--ticks", "300", "--out", Path(out), "--series",
            "--jobs", "2", "--quiet", "--no-chart"};
  }
  // Starts the program without a shell between, so the pid is the sweep's own and a signal sent to
  // it reaches the sweep. Each child must be collected with Wait.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> words = {VIRMAL_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the result is compared with 0.
    EXPECT_EQ(::posix_spawn(&pid, VIRMAL_BINARY, nullptr, nullptr, argv.data(), environ), 0);
    return pid;
  }
  int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is turned into the status a shell would report. A sweep killed by SIGKILL
    // gives 128 + 9 = 137, and one that catches SIGTERM and exits by itself with 143 is read in
    // the same way.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Waits until the journal holds a few finished runs, or the sweep has ended.
  void WaitForFinishedRuns(pid_t pid, const std::string& journal) {
    // The time limit keeps a sweep that never fills its journal from hanging the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      std::error_code ec;
      // For a journal not yet made, file_size returns the largest value of its type, which passes
      // the size test; ec is what tells that case apart.
      if (fs::file_size(journal, ec) > 20000 && !ec) return;
      int status = 0;
      // With WNOHANG the call returns 0 while the child runs and its pid once it has ended. FAIL
      // returns from the function, which therefore has to be void.
      if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the sweep ended before it could be stopped";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string Run(const std::vector<std::string>& args) {
    std::string line;
    // Puts each word in single quotes for the shell that Program uses. A word must not hold a
    // single quote itself.
    for (const std::string& a : args) line += "'" + a + "' ";
    return line;
  }
};

TEST_F(SweepProgram, ResumesAfterASignalOrAKillToTheSameBytes) {
  const testing::Outcome whole = Program(Run(Plan("whole")));
  ASSERT_EQ(whole.status, 0) << whole.err;
  // SIGKILL cannot be caught, so the sweep gets no chance to finish its files. The other three let
  // it stop in its own way, and all four must resume to the same bytes.
  std::vector<int> signals = {SIGKILL};
  for (const auto& [sig, name] : kStopSignals) signals.push_back(sig);
  for (int sig : signals) {
    SCOPED_TRACE(sig);
    // Each signal gets its own directory, such as out9 for SIGKILL, so no round resumes the work
    // of another.
    const std::string out = "out" + std::to_string(sig);
    pid_t pid = Start(Plan(out));
    WaitForFinishedRuns(pid, Path(out + "/finished.journal"));
    ::kill(pid, sig);
    EXPECT_EQ(Wait(pid), 128 + sig);
    // No table may exist yet: it would mean that the sweep finished before the signal, or that a
    // partial table was left under the final name.
    EXPECT_FALSE(fs::exists(Path(out + "/runs.csv")));
    EXPECT_FALSE(fs::exists(Path(out + "/series.csv")));
    // There is no option for resuming; the same command on the same directory goes on from what
    // was kept.
    const testing::Outcome resumed = Program(Run(Plan(out)));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(Slurp(Path(out + "/runs.csv")) == Slurp(Path("whole/runs.csv")));
    EXPECT_TRUE(Slurp(Path(out + "/series.csv")) == Slurp(Path("whole/series.csv")));
  }
}

// As the tasks of a job array do: every shard at once, into a directory not yet made.
TEST_F(SweepProgram, ShardsStartedTogetherShareTheDirectory) {
  // Two maps with 20 seeds each make 40 runs, which six shards cannot share evenly, so the merge
  // has to join shards of unequal length.
  const std::vector<std::string> plan = {"sweep", "--maps", "7x13,3x3", "--seeds", "1-20", "--ticks", "200",
                                         "--series", "--jobs", "1", "--quiet"};
  auto with = [&](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  ASSERT_EQ(Wait(Start(with(plan, {"--out", Path("whole"), "--no-chart"}))), 0);
  // Who makes the directory first is a matter of timing, so the race is run three times. Each
  // round has a new path whose parent is missing too.
  for (int round = 0; round < 3; ++round) {
    const std::string out = Path("round" + std::to_string(round) + "/sweep");
    std::vector<pid_t> pids;
    // All six are started before the first is waited for; waiting inside this loop would run them
    // one after another.
    for (int k = 0; k < 6; ++k) pids.push_back(Start(with(plan, {"--out", out, "--shard", std::to_string(k) + "/6"})));
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0) << "round " << round;
    ASSERT_EQ(Wait(Start({"sweep", "merge", out, "--quiet", "--no-chart"})), 0);
    EXPECT_TRUE(Slurp(out + "/runs.csv") == Slurp(Path("whole/runs.csv")));
    EXPECT_TRUE(Slurp(out + "/series.csv") == Slurp(Path("whole/series.csv")));
  }
}

TEST_F(SweepProgram, BadPlanIsOneLineAndExitTwo) {
  const testing::Outcome run = Program("sweep --maps 7x13 --seeds 10-1 --out out");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "virmal sweep: --seeds: seed range 10-1 is empty (see virmal sweep --help)\n");
  // The plan is refused before anything is written, so not even the output directory appears.
  EXPECT_FALSE(fs::exists(Path("out")));
  const testing::Outcome help = Program("sweep --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keep-logs"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("merge"), std::string::npos) << help.out;
  // The exit status of a stopped sweep names every signal that stops one.
  const std::size_t status = help.out.find("Exit status:");
  // The signal names are looked for from this heading on, so a mention earlier in the help does
  // not count.
  ASSERT_NE(status, std::string::npos) << help.out;
  for (const auto& [sig, name] : kStopSignals)
    EXPECT_NE(help.out.find(name, status), std::string::npos) << name << " in " << help.out.substr(status);
}

TEST_F(SweepProgram, SummaryLineNamesTheTable) {
  const testing::Outcome run = Program("sweep --maps 3x3 --seeds 1-5 --out out --no-chart");
  ASSERT_EQ(run.status, 0) << run.err;
  // One map with five seeds makes five runs, and a new directory has none to keep.
  EXPECT_NE(run.out.find("5 runs (5 run now, 0 kept from before)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("out/runs.csv"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "") << "no progress line off a terminal";
}

}  // namespace
}  // namespace virmal::sweep
