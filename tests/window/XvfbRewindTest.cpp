// The real program on a real X server, taken back and forth with real keys
// and a real click on the timeline bar: the world saved at a tick reached
// again is the headless run's at that tick, and the log holds every tick
// once, in order, as the headless log of as many ticks.
#include <signal.h>

#include <filesystem>
#include <string>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"
#include "window/XvfbSupport.h"

namespace {

using namespace virmal::xvfb;
using virmal::testing::Slurp;
using virmal::wintest::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSeed = "4242";  // 20 x 30 lasts 550 ticks

class XvfbRewindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("import")) {
      GTEST_SKIP() << "Xvfb, xdotool and ImageMagick's import are not installed";
    }
    ASSERT_TRUE(server.Start(dir.Path())) << "Xvfb did not start";
  }
  void Keys(const std::string& keys) { server.Run("xdotool key --delay 30 " + keys); }
  // The dump Ctrl+D saves at tick `tick`, once it is there; taken away, so that the tick can be saved again.
  std::string SaveDump(uint64_t tick) {
    Keys("ctrl+d");
    const fs::path file = dir.Path() / ("virmal-seed" + std::string(kSeed) + "-tick" + std::to_string(tick) + ".dump");
    std::string text;
    WaitFor([&] { return SizeOf(file) > 0 && (text = Slurp(file.string())).size() == SizeOf(file); }, 20s);
    fs::remove(file);
    return text;
  }
  std::string Headless(uint64_t ticks, const char* file) {
    Output("cd " + dir.Path().string() + " && " + VIRMAL_BINARY + " --headless --quiet --rows 20 --cols 30 --seed " +
           kSeed + " --ticks " + std::to_string(ticks) + " --log h.log --dump h.dump --picture-size 1920x1012");
    return Slurp((dir.Path() / file).string());
  }
  // Where the bar marks the tick shown: the column of its marker and the middle of its height, once it is not `not`.
  QPoint Marker(int notAt = -1) {
    QPoint found(-1, -1);
    WaitFor(
        [&] {
          const fs::path shot = dir.Path() / "screen.png";
          server.Run("import -window root " + shot.string());
          const QImage screen(QString::fromStdString(shot.string()));
          for (int x = 0; x < screen.width() && found.x() < 0; ++x) {
            int run = 0, top = -1;
            for (int y = 0; y < screen.height(); ++y) {
              if (QColor(screen.pixel(x, y)) == QColor(255, 210, 60)) {
                if (run++ == 0) top = y;
                if (run >= 12 && x != notAt) found = QPoint(x, top + run / 2);
              } else {
                run = 0;
              }
            }
          }
          return found.x() >= 0;
        },
        20s);
    return found;
  }

  TempDir dir;
  Server server;
  Child program;
};

TEST_F(XvfbRewindTest, KeysAndTheBarGoBackAndTheLogHoldsEachTickOnce) {
  program.Start({VIRMAL_BINARY, "--seed", kSeed}, ProgramEnvironment(server, dir.Path()), dir.Path());
  ASSERT_FALSE(MainWindow(server, 20s).empty()) << "no window named Вирмал";
  const fs::path log = dir.Path() / "Srag.log";
  ASSERT_TRUE(WaitFor(
      [&] {
        Keys("Return");
        return WaitFor([&] { return SizeOf(log) > 0; }, 1s);
      },
      20s))
      << "Enter in the rows field did not start the run";
  // Paused, back to the first tick, then on to 120: 100 and 20 ticks.
  Keys("space Home Next");
  for (int k = 0; k < 20; ++k) Keys("Right");
  ASSERT_TRUE(SaveDump(120) == Headless(120, "h.dump")) << "not at tick 120";
  // The bar's ends: its marker at the furthest tick, then at the first.
  Keys("t");
  const QPoint last = Marker();
  ASSERT_GE(last.x(), 0) << "no timeline bar";
  Keys("Home");
  const QPoint first = Marker(last.x());
  ASSERT_GE(first.x(), 0);
  ASSERT_LT(first.x(), last.x());
  // To 37 with the keys: on to 120 again (replayed), 100 back, 17 on.
  Keys("Next");
  for (int k = 0; k < 20; ++k) Keys("Right");
  Keys("Prior");
  for (int k = 0; k < 17; ++k) Keys("Right");
  EXPECT_TRUE(SaveDump(37) == Headless(37, "h.dump")) << "tick 37 by the keys";
  // And with a click on the bar, from the first tick.
  Keys("Home");
  const int x = first.x() + static_cast<int>((last.x() - first.x()) * 37.0 / 120.0 + 0.5);
  server.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(first.y()) + " click 1");
  EXPECT_TRUE(SaveDump(37) == Headless(37, "h.dump")) << "tick 37 by the bar";
  // On to 150: replayed to 120, then run with the log.
  Keys("Next");
  for (int k = 0; k < 13; ++k) Keys("Right");
  EXPECT_TRUE(SaveDump(150) == Headless(150, "h.dump")) << "not at tick 150";
  // The window's log is written on the log's own thread: it may trail the dump a moment.
  const std::string headlessLog = Headless(150, "h.log");
  EXPECT_TRUE(WaitFor([&] { return Slurp(log.string()) == headlessLog; }, 20s))
      << "the log is not the headless log of 150 ticks";

  const int status = program.Stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
