// Zoom and pan on a real X server with real mouse input: the information is
// off the map (every pixel of the map is the designed picture's), the wheel
// and a drag change only what is shown (Ctrl+D's dump is the headless run's
// at that tick), and 0 brings the designed view back pixel for pixel.
#include <filesystem>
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

std::string Find(const fs::path& dir, const QRegularExpression& pattern) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (pattern.match(QString::fromStdString(name)).hasMatch()) return name;
  }
  return {};
}

class XvfbViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("import")) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick missing";
    ASSERT_TRUE(server.Start(dir.Path())) << "Xvfb did not start";
  }
  void Run(const std::string& command) { server.Run("xdotool " + command); }
  // The screen as it is now.
  QImage Screen() {
    const fs::path shot = dir.Path() / "screen.png";
    server.Run("import -window root '" + shot.string() + "'");
    return QImage(QString::fromStdString(shot.string())).convertToFormat(QImage::Format_RGB32);
  }
  // Whether the screen's top left shows `picture` exactly, pixel for pixel; its last row only left
  // of the designed buttons, which stand one pixel into the map.
  bool Shows(const QImage& picture) { return Differ(picture).empty(); }
  // Where the screen differs from `picture`, for the failure's message.
  std::string Differ(const QImage& picture) {
    const QImage screen = Screen();
    if (screen.isNull()) return "no screenshot";
    QRect box;
    for (int y = 0; y < picture.height(); ++y) {
      const int width = y + 1 < picture.height() ? picture.width() : picture.width() * 4 / 5 - 2;
      for (int x = 0; x < width; ++x) {
        if ((screen.pixel(x, y) & 0xFFFFFF) != (picture.pixel(x, y) & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
      }
    }
    if (box.isNull()) return "";
    return std::to_string(box.left()) + "," + std::to_string(box.top()) + " " + std::to_string(box.width()) + "x" +
           std::to_string(box.height()) + " of " + std::to_string(picture.width()) + "x" + std::to_string(picture.height());
  }

  TempDir dir;
  Server server;
  Child program;
};

TEST_F(XvfbViewTest, TheMapIsNeverCoveredAndTheWheelAndADragChangeOnlyTheView) {
  program.Start({VIRMAL_BINARY, "--seed", "4711"}, ProgramEnvironment(server, dir.Path()), dir.Path());
  ASSERT_FALSE(MainWindow(server, 120s).empty()) << "no window named Вирмал";
  const fs::path log = dir.Path() / "Srag.log";
  ASSERT_TRUE(WaitFor(
      [&] {
        Run("key Return");
        return WaitFor([&] { return SizeOf(log) > 0; }, 1s);
      },
      120s));
  Run("key --delay 30 space Right Right");
  // The pointer off the map, over the buttons' strip, so that no tooltip is shown.
  Run("mousemove 5 1075");
  Run("key ctrl+s");
  const QRegularExpression pngName(QStringLiteral("^virmal-seed4711-tick[0-9]+\\.png$"));
  std::string png;
  ASSERT_TRUE(WaitFor([&] { return !(png = Find(dir.Path(), pngName)).empty(); }, 120s));
  const QImage designed = QImage(QString::fromStdString((dir.Path() / png).string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(designed.isNull());
  // The information is shown (by default) and covers no cell: the corners included, the map is the picture.
  EXPECT_TRUE(WaitFor([&] { return Shows(designed); }, 60s)) << "something covers the map: " << Differ(designed);

  // Three notches in around a point, then a drag.
  Run("mousemove 400 300 click --repeat 3 --delay 40 4");
  Run("mousedown 1 mousemove 700 500 mousemove 800 600 mouseup 1");
  EXPECT_TRUE(WaitFor([&] { return !Shows(designed); }, 60s)) << "the wheel did not zoom";
  Run("mousemove 5 1075 key ctrl+d");
  const QRegularExpression dumpName(QStringLiteral("^virmal-seed4711-tick([0-9]+)\\.dump$"));
  std::string dump;
  ASSERT_TRUE(WaitFor([&] { return !(dump = Find(dir.Path(), dumpName)).empty(); }, 120s));
  const std::string tick = dumpName.match(QString::fromStdString(dump)).captured(1).toStdString();
  Output("cd '" + dir.Path().string() + "' && '" + VIRMAL_BINARY +
         "' --headless --quiet --rows 20 --cols 30 --seed 4711 --ticks " + tick + " --dump h.dump --log h.log");
  EXPECT_EQ(Slurp((dir.Path() / dump).string()), Slurp((dir.Path() / "h.dump").string())) << "zooming changed the world";
  // 0: the designed view again, exactly.
  Run("key 0");
  EXPECT_TRUE(WaitFor([&] { return Shows(designed); }, 60s)) << "0 did not fit the map back";
  program.Stop(SIGTERM);
}

}  // namespace
