// --view clear headless: --png writes the window's clear view of the last
// tick, fitted to the picture's size, and the log and dump stay those of the
// designed run.
#include <sstream>

#include <QImage>
#include <gtest/gtest.h>

#include "shell/Headless.h"
#include "shell/LoadWorld.h"
#include "shell/OpenLog.h"
#include "shell/Options.h"
#include "window/ClearPicture.h"
#include "window/MapMarks.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;

// Runs the headless program through its parsed options and checks the clear view in its three
// outputs: still picture, video and option handling. The first test performs the same run twice,
// once for each view, compares the log and dump byte for byte, then loads the dump back and
// renders the expected picture from it. The recording test inspects the picture object after the
// run, so that object must outlive RunHeadless. The last two tests stop at ParseOptions and run no
// world.
TEST(ClearPictureTest, PngIsTheClearViewOfTheLastTickAndTheLogAndDumpAreTheDesignedRuns) {
  wintest::TempDir dir;
  std::string error;
  Options options;
  ASSERT_TRUE(ParseOptions({"--headless", "--rows", "12", "--cols", "17", "--seed", "5", "--ticks", "7", "--view",
                            "clear", "--png", dir.File("clear.png"), "--picture-size", "400x300", "--log",
                            dir.File("clear.log"), "--dump", dir.File("clear.dump"), "--quiet"},
                           options, error))
      << error;
  ASSERT_TRUE(options.clearView);
  {
    ClearPngPicture picture(options.pictureWidth, options.pictureHeight);
    std::ostringstream out, err;
    ASSERT_EQ(RunHeadless(options, &picture, out, err), 0) << err.str();
  }
  // A copy keeps the seed, map size, tick count and picture size equal, so the view is the one
  // setting that differs. The paths have to change as well, or the second run would overwrite the
  // files of the first.
  Options designed = options;
  designed.clearView = false;
  designed.png = dir.File("designed.png");
  designed.log = dir.File("designed.log");
  designed.dump = dir.File("designed.dump");
  {
    PngPicture picture(designed.pictureWidth, designed.pictureHeight);
    std::ostringstream out, err;
    ASSERT_EQ(RunHeadless(designed, &picture, out, err), 0) << err.str();
  }
  // Compared inside EXPECT_TRUE, so a mismatch does not print both logs in full.
  EXPECT_TRUE(wintest::Slurp(dir.File("clear.log")) == wintest::Slurp(dir.File("designed.log")));
  EXPECT_EQ(wintest::Slurp(dir.File("clear.dump")), wintest::Slurp(dir.File("designed.dump")));

  World world;
  uint32_t state = 0;
  ASSERT_TRUE(LoadWorld(dir.File("clear.dump"), world, state, error)) << error;
  // Integer division, as cells have whole pixels: 400 / 17 = 23 and 300 / 12 = 25. Seventeen
  // columns of 23 cover 391 of the 400 pixels.
  world.CellW = 400 / world.M;
  world.CellH = 300 / world.N;
  QImage expected;
  RenderClearView(world, 400, 300, expected);
  const QImage written(QString::fromStdString(dir.File("clear.png")));
  // QImage counts images of different formats as unequal, and a PNG may load in another format
  // than it was rendered in, so both sides are brought to RGB32.
  EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), expected);
  // The two views must differ on this world; otherwise the check above could not tell them apart.
  EXPECT_NE(written.convertToFormat(QImage::Format_RGB32),
            QImage(QString::fromStdString(dir.File("designed.png"))).convertToFormat(QImage::Format_RGB32));
}

// Here --record is given without --png, so the clear view has to be drawn for the video alone.
TEST(ClearPictureTest, RecordWritesAVideoOfTheClearView) {
  wintest::TempDir dir;
  std::string error;
  Options options;
  ASSERT_TRUE(ParseOptions({"--headless", "--rows", "10", "--cols", "12", "--seed", "5", "--ticks", "4", "--view", "clear",
                            "--record", dir.File("clear.mp4"), "--picture-size", "320x240", "--log", "none", "--quiet"},
                           options, error))
      << error;
  ClearPngPicture picture(options.pictureWidth, options.pictureHeight);
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(options, &picture, out, err), 0) << err.str();
  // A lower bound on the file's size, enough to tell a video from an empty or barely started file;
  // its frames are not decoded here.
  EXPECT_GT(wintest::Slurp(dir.File("clear.mp4")).size(), 1000u);
  // The last frame drawn is the clear view of the world the run ended with.
  EXPECT_EQ(picture.Clear().size(), QSize(320, 240));
  EXPECT_NE(picture.Clear().pixel(0, 0), qRgb(255, 255, 255)) << "the flat margin, not a white picture";
}

TEST(ClearPictureTest, TheViewOptionTakesDesignedOrClearOnly) {
  std::string error;
  for (const char* bad : {"Clear", "", "both"}) {
    // Fresh options for each value, so nothing an earlier parse set can carry over.
    Options options;
    EXPECT_FALSE(ParseOptions({"--headless", "--rows", "2", "--cols", "2", "--view", bad}, options, error)) << bad;
  }
  Options options;
  ASSERT_TRUE(ParseOptions({"--headless", "--rows", "2", "--cols", "2", "--view", "designed"}, options, error)) << error;
  EXPECT_FALSE(options.clearView);
  Options bad;
  EXPECT_FALSE(ParseOptions({"--headless", "--rows", "2", "--cols", "2", "--view", "nice"}, bad, error));
  // The refused value is quoted back, and the message lists both accepted words.
  EXPECT_EQ(error, "--view must be designed or clear, not 'nice'");
}

TEST(WindowOptionsTest, TheWindowTakesTheLogsFormsNoLogAndTheView) {
  std::string error;
  Options options;
  ASSERT_TRUE(ParseOptions({"--log", "run.log.zst", "--log-encoding", "utf-8", "--log-eol", "lf", "--log-ticks", "--view",
                            "clear"},
                           options, error))
      << error;
  EXPECT_FALSE(options.headless);
  EXPECT_EQ(options.log, "run.log.zst");
  EXPECT_TRUE(options.logUtf8 && options.logLf && options.logTicks && options.clearView);
  Options none;
  ASSERT_TRUE(ParseOptions({"--log", "none"}, none, error)) << error;
  // "none" is a keyword of --log and not the name of a file.
  EXPECT_TRUE(WritesNoLog(none));
}

}  // namespace
