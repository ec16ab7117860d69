// The real program on a real X server, driven by real keys as a person would
// drive it: what it keeps equals a headless run of the same seed to the same
// tick, Space never ends it, and N after the end starts a new run with an
// emptied log.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"
#include "window/XvfbSupport.h"

namespace {

using namespace virmal::xvfb;
using virmal::wintest::Slurp;
using virmal::wintest::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool Tools() { return OnPath("Xvfb") && OnPath("xdotool"); }

// The one file in `dir` whose whole name matches `pattern`, or "".
std::string Find(const fs::path& dir, const QRegularExpression& pattern) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (pattern.match(QString::fromStdString(name)).hasMatch()) return name;
  }
  return {};
}

bool Alive(Child& program) {
  int status = 0;
  return !program.Wait(0ms, status);
}

class XvfbKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tools()) GTEST_SKIP() << "Xvfb and xdotool are not installed";
    ASSERT_TRUE(server.Start(dir.Path())) << "Xvfb did not start";
  }
  void Launch(const std::vector<std::string>& args) {
    // The program's stderr goes to a file: it names the seed of each run there.
    std::string command = std::string("exec '") + VIRMAL_BINARY + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    program.Start({"/bin/sh", "-c", command + " 2>stderr.txt"}, ProgramEnvironment(server, dir.Path()), dir.Path());
    ASSERT_FALSE(MainWindow(server, 120s).empty()) << "no window named Вирмал";
  }
  // Keys go to the window that has the keyboard, as they would from a keyboard.
  void Keys(const std::string& keys) { server.Run("xdotool key --delay 30 " + keys); }
  void Type(const std::string& text) { server.Run("xdotool type --delay 30 '" + text + "'"); }
  std::string Headless(const std::string& args) {
    return Output("cd " + dir.Path().string() + " && " + VIRMAL_BINARY + " --headless --quiet " + args);
  }

  TempDir dir;
  Server server;
  Child program;
};

TEST_F(XvfbKeysTest, SpaceRightArrowsAndCtrlDKeepTheWorldLogAndPictureOfTheHeadlessRun) {
  Launch({"--seed", "4711"});
  const fs::path log = dir.Path() / "Srag.log";
  // The focus is in the rows field: Enter starts the designed 20 x 30.
  ASSERT_TRUE(WaitFor(
      [&] {
        Keys("Return");
        return WaitFor([&] { return SizeOf(log) > 0; }, 1s);
      },
      120s))
      << "Enter in the rows field did not start the run";
  Keys("space");
  constexpr int kSteps = 5;
  for (int k = 0; k < kSteps; ++k) Keys("Right");
  Keys("ctrl+d ctrl+s");
  const QRegularExpression dumpName(QStringLiteral("^virmal-seed4711-tick([0-9]+)\\.dump$"));
  const QRegularExpression pngName(QStringLiteral("^virmal-seed4711-tick[0-9]+\\.png$"));
  std::string dump, png;
  ASSERT_TRUE(WaitFor(
      [&] {
        dump = Find(dir.Path(), dumpName);
        png = Find(dir.Path(), pngName);
        return !dump.empty() && !png.empty();
      },
      120s))
      << "no dump or picture saved";
  const std::string tick = dumpName.match(QString::fromStdString(dump)).captured(1).toStdString();
  EXPECT_GE(std::stoi(tick), kSteps);
  EXPECT_EQ(png, "virmal-seed4711-tick" + tick + ".png") << "both of the same tick";
  const std::string windowLog = Slurp(log.string());
  const std::string savedWorld = Slurp((dir.Path() / dump).string());

  // Space, whatever it hits, never ends the program. The keys go in order, so
  // a dump saved by Ctrl+D after them says the program has taken them all.
  fs::remove(dir.Path() / dump);
  Keys("space space Tab space Tab Tab space space ctrl+d");
  EXPECT_TRUE(WaitFor([&] { return !Find(dir.Path(), dumpName).empty() || !Alive(program); }, 120s));
  EXPECT_TRUE(Alive(program)) << "Space ended the program";

  ASSERT_FALSE(Headless("--rows 20 --cols 30 --seed 4711 --ticks " + tick +
                        " --log h.log --dump h.dump --png h.png --picture-size 1920x1012")
                   .empty());
  EXPECT_TRUE(savedWorld == Slurp((dir.Path() / "h.dump").string()))
      << "the saved world differs from the headless run's";
  EXPECT_TRUE(windowLog == Slurp((dir.Path() / "h.log").string())) << "the log differs from the headless run's";
  const QImage saved(QString::fromStdString((dir.Path() / png).string()));
  const QImage headless(QString::fromStdString((dir.Path() / "h.png").string()));
  ASSERT_EQ(saved.size(), QSize(1920, 1012));
  EXPECT_TRUE(saved == headless) << "the saved picture differs from --png";

  const int status = program.Stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

TEST_F(XvfbKeysTest, NAfterTheEndStartsANewRunWithAnEmptiedLog) {
  Launch({});
  const fs::path log = dir.Path() / "Srag.log";
  // A 1 x 1 map ends in its first tick. The default in the rows field is selected, so typing replaces it.
  Type("1");
  Keys("Tab");
  Type("1");
  Keys("Return");
  ASSERT_TRUE(WaitFor([&] { return SizeOf(log) > 0; }, 120s)) << "the run did not start";
  // The program names the seed of each run; each run's log is a headless run's with that seed,
  // once the run has written it all: the log is waited for, not read at a guessed moment.
  const fs::path err = dir.Path() / "stderr.txt";
  const QRegularExpression seedLine(QStringLiteral("virmal: seed ([0-9]+)"));
  std::vector<std::string> seeds;
  const auto seedsNamed = [&](std::size_t count) {
    seeds.clear();
    const QString text = QString::fromStdString(Slurp(err.string()));
    for (auto it = seedLine.globalMatch(text); it.hasNext();) seeds.push_back(it.next().captured(1).toStdString());
    return seeds.size() >= count;
  };
  ASSERT_TRUE(WaitFor([&] { return seedsNamed(1); }, 120s)) << Slurp(err.string());
  ASSERT_FALSE(Headless("--rows 1 --cols 1 --seed " + seeds[0] + " --log h0.log").empty());
  const std::string first = Slurp((dir.Path() / "h0.log").string());
  EXPECT_TRUE(WaitFor([&] { return Slurp(log.string()) == first; }, 120s)) << "the first run's log is not the headless run's";
  Keys("n");
  ASSERT_TRUE(WaitFor([&] { return SizeOf(log) == 0; }, 60s)) << "N did not empty the log";
  // The start controls are back, with the focus in the rows field.
  Keys("Return");
  ASSERT_TRUE(WaitFor([&] { return SizeOf(log) > 0; }, 120s)) << "the new run did not start";
  ASSERT_TRUE(WaitFor([&] { return seedsNamed(2); }, 120s)) << Slurp(err.string());
  ASSERT_EQ(seeds.size(), 2u) << Slurp(err.string());
  ASSERT_FALSE(Headless("--rows 1 --cols 1 --seed " + seeds[1] + " --log h.log").empty());
  const std::string second = Slurp((dir.Path() / "h.log").string());
  EXPECT_TRUE(WaitFor([&] { return Slurp(log.string()) == second; }, 120s)) << "the new run's log is not the headless run's";
  EXPECT_TRUE(Alive(program));
}

}  // namespace
