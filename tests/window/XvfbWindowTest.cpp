// The real program on a real X server: Xvfb with a 1920 x 1080 screen and no
// window manager, so the borderless window stands exactly where it puts itself.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"
#include "window/XvfbSupport.h"

namespace {

using namespace virmal::xvfb;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(XvfbWindowTest, OpensAtTheTopLeftStartsOnAClickPaintsAndLogsAndStopsCleanly) {
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(OnPath("xdotool") && OnPath("xwininfo") && OnPath("import")) << "xdotool, x11-utils and imagemagick";
  virmal::wintest::TempDir dir;

  Server server;
  ASSERT_TRUE(server.Start(dir.Path())) << "Xvfb did not start";
  Child program;
  program.Start({VIRMAL_BINARY, "--seed", "77"}, ProgramEnvironment(server, dir.Path()), dir.Path());
  const std::string x = server.Display() + " ";
  const std::string window = MainWindow(server, 120s);
  ASSERT_FALSE(window.empty()) << "no window named Вирмал";
  const std::string info = Output(x + "xwininfo -id " + window);
  EXPECT_EQ(XwininfoField(info, "Absolute upper-left X"), 0);
  EXPECT_EQ(XwininfoField(info, "Absolute upper-left Y"), 0);
  EXPECT_EQ(XwininfoField(info, "Width"), 1920);
  EXPECT_EQ(XwininfoField(info, "Height"), 1038);

  // The start button stands where it was designed: 392, 128, 75 x 25.
  const fs::path log = dir.Path() / "Srag.log";
  ASSERT_TRUE(WaitFor(
      [&] {
        Output(x + "xdotool mousemove 429 140 click 1");
        return WaitFor([&] { return SizeOf(log) > 0; }, 1s);
      },
      120s))
      << "no tick after pressing start";
  const std::uintmax_t early = SizeOf(log);
  EXPECT_TRUE(WaitFor([&] { return SizeOf(log) > early; }, 120s)) << "the log does not grow";

  const std::string shot = (dir.Path() / "shot.png").string();
  ASSERT_FALSE(Output(x + "import -window root " + shot + " && echo ok").empty());
  const QImage image(QString::fromStdString(shot));
  ASSERT_EQ(image.size(), QSize(1920, 1080));
  // A map of 20 x 30 cells of 64 x 50 in many colours, where the start controls stood before.
  QList<QRgb> colours;
  for (int r = 0; r < 20; ++r) {
    for (int c = 0; c < 30; ++c) {
      const QRgb pixel = image.pixel(c * 64 + 63, r * 50 + 25) & 0xFFFFFF;
      if (!colours.contains(pixel)) colours.append(pixel);
    }
  }
  EXPECT_GE(colours.size(), 10);
  // The window ends at row 1037: the strip with the status line and the buttons, then the black root.
  EXPECT_NE(image.pixel(10, 1037) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(10, 1038) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.pixel(1919, 1060) & 0xFFFFFF, 0u);
  int dark = 0;
  for (int y = 1025; y < 1038; ++y) {
    for (int px = 1; px < 120; ++px) dark += qGray(image.pixel(px, y)) < 80 ? 1 : 0;
  }
  EXPECT_GT(dark, 20) << "the status line at the bottom left";

  // SIGTERM closes the window with the log written out whole.
  int status = program.Stop(SIGTERM);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string text = virmal::wintest::Slurp(log.string());
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace
