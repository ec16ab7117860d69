// The program's --png hook: a headless run draws every tick on a picture as
// the window would and writes the last one.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

namespace {

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessPngTest, WritesTheFinalMapAtThePictureSize) {
  virmal::wintest::TempDir dir;
  const std::string png = dir.File("map.png");
  ASSERT_EQ(RunShell("cd '" + dir.Path().string() + "' && '" VIRMAL_BINARY
                "' --headless --rows 4 --cols 5 --seed 9 --ticks 3 --quiet --picture-size 300x200 --png map.png"
                " >out.txt 2>err.txt"),
            0)
      << virmal::wintest::Slurp(dir.File("err.txt"));
  EXPECT_EQ(virmal::wintest::Slurp(dir.File("err.txt")), "");
  const QImage image(QString::fromStdString(png));
  ASSERT_EQ(image.size(), QSize(300, 200));
  // Cells of 60 x 50 cover the whole picture; none is left white.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 5; ++c) EXPECT_NE(image.pixel(c * 60, r * 50) & 0xFFFFFF, 0xFFFFFFu) << r << " " << c;
  }
}

TEST(HeadlessPngTest, PngAtWritesThePicturesOfRunsStoppedAtTheirTicks) {
  virmal::wintest::TempDir dir;
  const std::string run = "cd '" + dir.Path().string() + "' && '" VIRMAL_BINARY
                          "' --headless --rows 20 --cols 30 --seed 1 --quiet --picture-size 290x150 --log s.log";
  ASSERT_EQ(RunShell(run + " --ticks 20 --png map.png --png-at 12,0,3 >out.txt 2>err.txt"), 0)
      << virmal::testing::Slurp(dir.File("err.txt"));
  for (int tick : {0, 3, 12, 20}) {
    const std::string stopped = "stopped" + std::to_string(tick) + ".png";
    ASSERT_EQ(RunShell(run + " --ticks " + std::to_string(tick) + " --png " + stopped + " >/dev/null 2>&1"), 0);
    const std::string written = tick == 20 ? "map.png" : "map-tick" + std::to_string(tick) + ".png";
    const QImage want(QString::fromStdString(dir.File(stopped.c_str())));
    ASSERT_FALSE(want.isNull());
    EXPECT_TRUE(QImage(QString::fromStdString(dir.File(written.c_str()))) == want) << written;
  }
}

TEST(HeadlessPngTest, WithoutAPictureTheToolkitIsNeverStarted) {
  virmal::wintest::TempDir dir;
  // An unusable platform would stop any Qt application at once.
  EXPECT_EQ(RunShell("cd '" + dir.Path().string() + "' && QT_QPA_PLATFORM=none-such DISPLAY= '" VIRMAL_BINARY
                "' --headless --rows 3 --cols 3 --seed 1 --ticks 2 --quiet >/dev/null 2>&1"),
            0);
}

// A picture or a summary line that could not be written is a failure, told
// as such, never exit 0 with a 0-byte file.
struct FullCase {
  const char* name;
  const char* redirect;  // the run's --png and stdout
  const char* says;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class FullOutput : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullOutput, IsExitOneWithTheReason) {
  const FullCase& k = GetParam();
  virmal::wintest::TempDir dir;
  EXPECT_EQ(RunShell("cd '" + dir.Path().string() + "' && '" VIRMAL_BINARY
                     "' --headless --rows 4 --cols 5 --seed 9 --ticks 3 --quiet --picture-size 300x200 " +
                     std::string(k.redirect) + " 2>err.txt"),
            1);
  EXPECT_EQ(virmal::wintest::Slurp(dir.File("err.txt")), k.says);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FullOutput,
    ::testing::Values(FullCase{"PictureOnAFullDevice", "--png /dev/full >out.txt",
                               "virmal: cannot write the picture /dev/full: No space left on device\n"},
                      FullCase{"SummaryOnAFullStdout", "--png map.png >/dev/full",
                               "virmal: cannot write the summary line on standard output\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
