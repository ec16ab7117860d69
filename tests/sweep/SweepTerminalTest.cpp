// The progress line of a sweep on a terminal: runs done of all, the rate
// and the time left, taken away before the summary; never with --quiet.
#include <gtest/gtest.h>

#include <cerrno>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

class SweepTerminal : public testing::SweepDirTest {
 protected:
  // The program with stdout and stderr on a terminal of its own: what the terminal received.
  std::string OnTerminal(std::vector<std::string> args, int& status) {
    args.insert(args.begin(), VIRMAL_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string work = dir_.string();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return "";
    if (pid == 0) {
      if (::chdir(work.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        screen.append(buffer, static_cast<std::size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        break;  // EIO once the program and its terminal are gone
      }
    }
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return screen;
  }
};

TEST_F(SweepTerminal, ShowsRunsRateAndTimeLeftThenClearsTheLine) {
  int status = -1;
  const std::string screen =
      OnTerminal({"sweep", "--maps", "3x3", "--seeds", "1-5", "--out", "out", "--jobs", "1", "--no-chart"}, status);
  ASSERT_EQ(status, 0) << screen;
  const std::size_t line = screen.find("\r5/5 runs, ");
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_NE(screen.find(" runs/s, 0 s left", line), std::string::npos) << screen;
  const std::size_t summary = screen.find("virmal sweep: 5 runs");
  ASSERT_NE(summary, std::string::npos) << screen;
  EXPECT_GT(summary, line);
  // Blanked from its start before the summary.
  const std::string before = screen.substr(0, summary);
  ASSERT_EQ(before.back(), '\r') << screen;
  EXPECT_EQ(before[before.find_last_not_of(' ', before.size() - 2)], '\r') << screen;
}

TEST_F(SweepTerminal, QuietShowsNothing) {
  int status = -1;
  const std::string screen = OnTerminal(
      {"sweep", "--maps", "3x3", "--seeds", "1-5", "--out", "out", "--jobs", "1", "--no-chart", "--quiet"}, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(screen, "");
}

}  // namespace
}  // namespace virmal::sweep
