// The video writer: what it writes reads back with FFmpeg's own decoders as
// the frames, size and colours it was given.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "render/PictureCanvas.h"
#include "render/VideoEncoder.h"
#include "render/VideoReadBack.h"
#include "shell/Recording.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;
using videotest::ChannelDistance;
using videotest::DecodedVideo;

// Saturated and mixed colours, which the codecs' halved colour planes find hardest.
const uint32_t kPalette[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF,
                             0x808080, 0xC04020, 0x2060A0, 0xFFFFFF, 0x000000, 0x70C050};
// Four times three is twelve, one cell for each palette colour, so the cells of one frame all
// differ and a misplaced cell shows. Drawing and checking both divide the picture by these two
// numbers.
constexpr int kCols = 4, kRows = 3;

// The index counts cells row by row, adds the frame number and wraps at 12: cell 2,3 of frame 1
// gives 2 * 4 + 3 + 1 = 12, which wraps to 0, red. A picture one frame early or late is therefore
// wrong in every cell, while one twelve frames off looks the same.
uint32_t CellColor(int frame, int r, int c) { return kPalette[(r * kCols + c + frame) % 12]; }

// A map of 4 x 3 large cells whose colours move one place each frame.
void DrawFrame(PictureCanvas& canvas, int frame) {
  // Whole-number division drops the remainder: at 321 x 241 both sides come to 80, so the cells
  // cover 320 x 240 and the last column and row are left undrawn here.
  const int w = canvas.Width() / kCols, h = canvas.Height() / kRows;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const uint32_t rgb = CellColor(frame, r, c);
      // The shifts split the packed colour: 0xC04020 gives red 0xC0, green 0x40 and blue 0x20.
      canvas.DrawCell(c * w, r * h, (c + 1) * w, (r + 1) * h,
                      Rgb{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)}, false);
    }
  }
}

// Within a few levels per channel: what the codecs' constant quality keeps of flat cells.
constexpr int kTolerance = 6;

// Samples one pixel in the middle of each cell, away from the edges where scaling and the halved
// colour planes mix neighbours. The cell size comes from the decoded picture, not the canvas, so
// scaled videos use the same check: at 320 x 240, cell 1,2 is read at x 200, y 120.
void ExpectCellColours(const QImage& image, int frame) {
  const int w = image.width() / kCols, h = image.height() / kRows;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      // The mask drops the alpha byte that QImage sets in a pixel, since the palette values carry
      // none.
      const uint32_t seen = image.pixel(c * w + w / 2, r * h + h / 2) & 0xFFFFFF;
      EXPECT_LE(ChannelDistance(seen, CellColor(frame, r, c)), kTolerance)
          << "frame " << frame << " cell " << r << "," << c << std::hex << ": saw " << seen << ", drew "
          << CellColor(frame, r, c);
    }
  }
}

struct ContainerCase {
  const char* name;
  const char* file;
  const char* codec;
  int pictureW, pictureH;  // what is drawn
  int videoW, videoH;      // what is asked for
  int wantW, wantH;        // what the video holds
};

// GoogleTest finds this by argument type, so it must stay in the struct's namespace; failures then
// show the row's name instead of its raw bytes.
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

class VideoContainers : public ::testing::TestWithParam<ContainerCase> {};

// Draws and encodes the frames at the row's picture size, closes the encoder, then decodes the
// file and compares its codec, count, size, rate and sampled colours with the row.
TEST_P(VideoContainers, ReadBackGivesTheFramesSizeAndCellColours) {
  const ContainerCase& k = GetParam();
  wintest::TempDir dir;
  const std::string path = dir.File(k.file);
  PictureCanvas canvas(k.pictureW, k.pictureH);
  // More than the twelve colour steps, so the pattern wraps within the video: frame 13 has the
  // colours of frame 1.
  constexpr int kFrames = 14;
  {
    VideoEncoder video;
    std::string error;
    ASSERT_TRUE(video.Open(path, VideoSettings{k.videoW, k.videoH, 10, 2}, error)) << error;
    // The size is settled by Open, before a frame is given: asking for 321 x 241 must already
    // report 320 x 240.
    EXPECT_EQ(video.Width(), k.wantW);
    EXPECT_EQ(video.Height(), k.wantH);
    for (int f = 0; f < kFrames; ++f) {
      DrawFrame(canvas, f);
      ASSERT_TRUE(video.AddFrame(canvas.Image(), error)) << error;
    }
    EXPECT_EQ(video.FramesAdded(), kFrames);
    ASSERT_TRUE(video.Close(error)) << error;
  }
  DecodedVideo read;
  std::string error;
  // The first frame and its neighbour catch a shift by one; the last, frame 13, catches frames
  // still held in the encoder at Close.
  ASSERT_TRUE(videotest::ReadVideo(path, {0, 1, 7, kFrames - 1}, read, error)) << error;
  EXPECT_EQ(read.codec, k.codec);
  EXPECT_EQ(read.frames, kFrames);
  EXPECT_EQ(read.width, k.wantW);
  EXPECT_EQ(read.height, k.wantH);
  EXPECT_DOUBLE_EQ(read.fps, 10);
  // Without this the loop below would pass over a missing frame in silence, as it visits just the
  // pictures that were kept.
  ASSERT_EQ(read.kept.size(), 4u);
  for (const auto& [frame, image] : read.kept) ExpectCellColours(image, static_cast<int>(frame));
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, VideoContainers,
    ::testing::Values(ContainerCase{"Mp4IsH264", "run.mp4", "h264", 320, 240, 320, 240, 320, 240},
                      ContainerCase{"WebmIsVp9", "run.webm", "vp9", 320, 240, 320, 240, 320, 240},
                      ContainerCase{"ExtensionInCapitals", "RUN.MP4", "h264", 320, 240, 320, 240, 320, 240},
                      ContainerCase{"OddSizeRoundsDownToEven", "odd.mp4", "h264", 321, 241, 321, 241, 320, 240},
                      ContainerCase{"ScaledDown", "half.mp4", "h264", 640, 480, 320, 240, 320, 240},
                      ContainerCase{"ScaledUpVp9", "double.webm", "vp9", 160, 120, 320, 240, 320, 240}),
    [](const auto& info) { return std::string(info.param.name); });

// One video takes pictures of 160 x 120, enlarged, and 480 x 360, reduced, so the scaling has to
// follow each picture's own size rather than that of the first.
TEST(VideoEncoder, FramesOfAnotherSizeAreScaledToTheVideo) {
  wintest::TempDir dir;
  const std::string path = dir.File("mixed.mp4");
  VideoEncoder video;
  std::string error;
  ASSERT_TRUE(video.Open(path, VideoSettings{320, 240, 5, 1}, error)) << error;
  PictureCanvas small(160, 120), large(480, 360);
  DrawFrame(small, 0);
  DrawFrame(large, 1);
  ASSERT_TRUE(video.AddFrame(small.Image(), error)) << error;
  ASSERT_TRUE(video.AddFrame(large.Image(), error)) << error;
  // A picture of another pixel format is converted.
  ASSERT_TRUE(video.AddFrame(small.Image().convertToFormat(QImage::Format_RGB888), error)) << error;
  ASSERT_TRUE(video.Close(error)) << error;
  DecodedVideo read;
  ASSERT_TRUE(videotest::ReadVideo(path, {0, 1, 2}, read, error)) << error;
  EXPECT_EQ(read.frames, 3);
  EXPECT_DOUBLE_EQ(read.fps, 5);
  ExpectCellColours(read.kept[0], 0);
  ExpectCellColours(read.kept[1], 1);
  // The third picture repeats frame 0 from three-byte pixels; red and blue swapped in the
  // conversion would turn its first cell from red to blue.
  ExpectCellColours(read.kept[2], 0);
}

TEST(VideoEncoder, ATimedVideoKeepsTheMomentsItsFramesWereShown) {
  wintest::TempDir dir;
  const std::string path = dir.File("shown.mp4");
  VideoEncoder video;
  std::string error;
  VideoSettings settings{160, 120, 10, 1};
  // From here the times passed to AddFrameAt count, not the rate of 10: by the rate alone, frame 3
  // would fall at 0.3 seconds instead of 1.2.
  settings.timed = true;
  ASSERT_TRUE(video.Open(path, settings, error)) << error;
  PictureCanvas canvas(160, 120);
  // Shown at 10 a second, a pause of a second, then two frames in the same millisecond.
  const int64_t moments[] = {0, 100, 200, 1200, 1300, 1300};
  for (int f = 0; f < 6; ++f) {
    DrawFrame(canvas, f);
    ASSERT_TRUE(video.AddFrameAt(canvas.Image(), moments[f], error)) << error;
  }
  ASSERT_TRUE(video.Close(error)) << error;
  DecodedVideo read;
  ASSERT_TRUE(videotest::ReadVideo(path, {3, 5}, read, error)) << error;
  ASSERT_EQ(read.frames, 6);
  // Two frames cannot share one moment in the file, so the second one given at 1300 ms is expected
  // a millisecond later, at 1.301.
  const double expected[] = {0, 0.1, 0.2, 1.2, 1.3, 1.301};
  // Times are measured from the first frame, so a constant start offset does not matter. Half a
  // millisecond of tolerance still tells 1.300 from 1.301.
  for (int f = 0; f < 6; ++f) EXPECT_NEAR(read.seconds[f] - read.seconds[0], expected[f], 0.0005) << f;
  // The frame after the pause and the one moved by a millisecond must keep their own pictures.
  ExpectCellColours(read.kept[3], 3);
  ExpectCellColours(read.kept[5], 5);
}

struct RefusalCase {
  const char* name;
  const char* file;  // inside a fresh directory
  double fps;
  const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class VideoRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A refused Open must leave the encoder closed, the directory empty and a message that starts with
// the path; the calls after it show how a closed encoder answers.
TEST_P(VideoRefusals, NameTheFileAndTheReasonAndLeaveNoFile) {
  const RefusalCase& k = GetParam();
  wintest::TempDir dir;
  const std::string path = dir.File(k.file);
  VideoEncoder video;
  std::string error;
  EXPECT_FALSE(video.Open(path, VideoSettings{64, 48, k.fps, 1}, error));
  EXPECT_FALSE(video.IsOpen());
  // Searching backwards from position 0 can match at the very start alone, so this means "begins
  // with the path".
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(k.says), std::string::npos) << error;
  // For the missing directory this also shows that the encoder did not create "none" on the way.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  PictureCanvas canvas(64, 48);
  EXPECT_FALSE(video.AddFrame(canvas.Image(), error));
  EXPECT_TRUE(video.Close(error));  // nothing was open
}

INSTANTIATE_TEST_SUITE_P(
    Names, VideoRefusals,
    ::testing::Values(RefusalCase{"UnknownExtension", "run.avi", 10, "must end in .mp4 (H.264) or .webm (VP9)"},
                      RefusalCase{"NoExtension", "mp4", 10, "must end in .mp4"},
                      RefusalCase{"MissingDirectory", "none/run.mp4", 10, "No such file or directory"},
                      RefusalCase{"ZeroFrameRate", "run.webm", 0, "frame rate"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command line's bound on a video's size is FFmpeg's own, which every
// encoder's start applies: the two agree at and around the edge, and what
// the bound refuses the encoders refuse too, with no file made.
TEST(VideoEncoder, TheCommandLinesSizeBoundIsTheEncodersOwn) {
  struct Size {
    int32_t w, h;
    bool fits;
  };
  // The limit binds both sides together: 16384 x 16128 fits and 16384 x 16130 does not, though
  // 16384 is allowed as a side. Swapped pairs check that width and height count alike.
  const Size sizes[] = {{2, 2, true},          {16384, 2, true},        {2, 16384, true},
                        {16384, 16128, true},  {16128, 16384, true},    {16254, 16254, true},
                        {16384, 16130, false}, {16130, 16384, false},   {16384, 16384, false},
                        {16256, 16256, false}};
  for (const Size& k : sizes) {
    // The largest possible pixel count switches off the caller's own limit, leaving the one built
    // into FFmpeg; a result of zero or more means accepted.
    const bool ffmpeg = av_image_check_size2(k.w, k.h, INT64_MAX, AV_PIX_FMT_NONE, 0, nullptr) >= 0;
    EXPECT_EQ(ffmpeg, k.fits) << k.w << "x" << k.h;
    EXPECT_EQ(VideoFrameFits(k.w, k.h), k.fits) << k.w << "x" << k.h;
    if (k.fits) continue;  // opening the largest that fit would take gigabytes
    for (const char* name : {"run.mp4", "run.webm"}) {
      // A fresh directory for each name, so the emptiness check below speaks of this one attempt.
      wintest::TempDir dir;
      VideoEncoder video;
      std::string error;
      EXPECT_FALSE(video.Open(dir.File(name), VideoSettings{k.w, k.h, 10, 1}, error)) << k.w << "x" << k.h;
      EXPECT_NE(error.find("cannot start the"), std::string::npos) << error;
      EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
  }
}

TEST(VideoEncoder, ASecondOpenIsRefusedAndKeepsTheFirst) {
  wintest::TempDir dir;
  VideoEncoder video;
  std::string error;
  ASSERT_TRUE(video.Open(dir.File("a.mp4"), VideoSettings{64, 48, 10, 1}, error)) << error;
  EXPECT_FALSE(video.Open(dir.File("b.mp4"), VideoSettings{64, 48, 10, 1}, error));
  EXPECT_NE(error.find("already"), std::string::npos) << error;
  // The refusal must come before the encoder's state or the disk is touched: the path is still the
  // first one and the second file does not exist.
  EXPECT_EQ(video.Path(), dir.File("a.mp4"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.mp4")));
}

TEST(VideoEncoder, AFullDiskIsReportedAndNotTakenForSuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  wintest::TempDir dir;
  // A name the encoder takes, on a device that refuses every write.
  const std::string path = dir.File("full.mp4");
  // The link gives the device a name ending in .mp4, which passes the extension check, while the
  // bytes go to /dev/full.
  std::filesystem::create_symlink("/dev/full", path);
  VideoEncoder video;
  std::string error;
  bool ok = video.Open(path, VideoSettings{64, 48, 10, 1}, error);
  PictureCanvas canvas(64, 48);
  // Writes may be buffered, so the failure can surface in Open, in a later AddFrame or in Close.
  // The flag stops at the first one, whichever it is.
  for (int f = 0; ok && f < 30; ++f) {
    DrawFrame(canvas, f);
    ok = video.AddFrame(canvas.Image(), error);
  }
  // Closing after a failure is left out, so the error text checked below is that of the call that
  // failed.
  if (ok) ok = video.Close(error);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}

}  // namespace
