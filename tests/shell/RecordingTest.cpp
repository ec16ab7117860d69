// Which ticks of a headless run become frames of its video, and how a failed
// frame or file is reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/Recording.h"

namespace virmal {
namespace {

// Counts what the recording asks of the picture; fails the frame numbered `failFrame`.
class FakePicture : public HeadlessPicture {
 public:
  // Swallows whatever is drawn, since these tests look only at the calls made on the picture and
  // not at its contents.
  class NoCanvas : public MapCanvas {
    void DrawCell(int32_t, int32_t, int32_t, int32_t, Rgb, bool) override {}
    void DrawName(int32_t, int32_t, const StateName&) override {}
    void ShowStatus(std::string_view) override {}
  } canvas;
  VideoRequest started;
  int starts = 0, frames = 0, finishes = 0;
  // Compared with the frames accepted so far, so it counts from zero: 1 refuses the second frame.
  // The count never falls below zero, so -1 refuses none.
  int failFrame = -1;
  bool failStart = false, failFinish = false;

  MapCanvas& Canvas() override { return canvas; }
  bool SavePng(const std::string&, std::string&) override { return true; }
  bool StartVideo(const VideoRequest& request, std::string& error) override {
    // Kept even when the start is about to fail.
    started = request;
    ++starts;
    if (failStart) error = request.path + ": cannot create the file";
    return !failStart;
  }
  bool AddVideoFrame(std::string& error) override {
    // The comma sets the message and then yields false. A refused frame is not counted, so asking
    // again would be refused again.
    if (frames == failFrame) return error = "frame refused", false;
    ++frames;
    return true;
  }
  bool FinishVideo(std::string& error) override {
    // Counts the attempt, whether or not it succeeds.
    ++finishes;
    if (failFinish) error = "trailer refused";
    return !failFinish;
  }
};

struct FrameCase {
  const char* name;
  uint64_t every;
  uint64_t ticks;
  int frames;  // every k-th tick run, and the last one
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class RecordedTicks : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RecordedTicks, AreEveryKthAndTheLast) {
  const FrameCase& k = GetParam();
  RecordOptions options;
  options.file = "run.mp4";
  options.every = k.every;
  FakePicture picture;
  RunRecording recording(options, &picture);
  std::string error;
  ASSERT_TRUE(recording.Start(2, error)) << error;
  for (uint64_t t = 1; t <= k.ticks; ++t) ASSERT_TRUE(recording.AfterTick(t, error)) << error;
  // AfterTick is not told which tick is the last, so that frame is up to Finish. With every = 3,
  // ten ticks give 3, 6 and 9, and Finish adds 10, making four. After nine ticks the last one is
  // already recorded and must not be added twice, leaving three.
  ASSERT_TRUE(recording.Finish(k.ticks, error)) << error;
  EXPECT_EQ(picture.frames, k.frames);
  EXPECT_EQ(recording.Frames(), static_cast<uint64_t>(k.frames));
  // Holds for the run without ticks too: a started video is closed even when it has no frames.
  EXPECT_EQ(picture.finishes, 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, RecordedTicks,
                         ::testing::Values(FrameCase{"EveryTick", 1, 7, 7}, FrameCase{"EveryThirdEndingOnOne", 3, 9, 3},
                                           FrameCase{"EveryThirdPlusTheLast", 3, 10, 4},
                                           FrameCase{"FewerTicksThanK", 50, 7, 1}, FrameCase{"NoTicks", 5, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunRecording, WithoutAFileTouchesNothing) {
  RecordOptions options;
  // With a null picture, any call through it would likely crash the test, so passing shows it is
  // left alone.
  RunRecording recording(options, nullptr);
  std::string error;
  EXPECT_TRUE(recording.Start(1, error));
  EXPECT_TRUE(recording.AfterTick(1, error));
  EXPECT_TRUE(recording.Finish(1, error));
  EXPECT_FALSE(recording.Active());
}

TEST(RunRecording, PassesTheRequestAndLeavesTheEncoderACoreAtLeast) {
  RecordOptions options;
  options.file = "run.webm";
  options.width = 640;
  options.height = 360;
  options.fps = 25;
  FakePicture picture;
  RunRecording recording(options, &picture);
  std::string error;
  ASSERT_TRUE(recording.Start(64, error)) << error;
  EXPECT_EQ(picture.started.path, "run.webm");
  EXPECT_EQ(picture.started.width, 640);
  EXPECT_EQ(picture.started.height, 360);
  EXPECT_EQ(picture.started.fps, 25);
  // Start was given 64, and the request still has to carry one thread rather than zero or a
  // negative number.
  EXPECT_EQ(picture.started.threads, 1);
}

TEST(RunRecording, FailuresComeBackAndTheFileIsStillFinished) {
  RecordOptions options;
  options.file = "run.mp4";
  {
    FakePicture picture;
    picture.failStart = true;
    RunRecording recording(options, &picture);
    std::string error;
    EXPECT_FALSE(recording.Start(1, error));
    EXPECT_EQ(error, "run.mp4: cannot create the file");
    EXPECT_TRUE(recording.Finish(3, error));  // nothing was started
    // A video that failed to start must not be closed.
    EXPECT_EQ(picture.finishes, 0);
  }
  {
    FakePicture picture;
    // Tick 1 becomes frame 0 and tick 2 is refused as frame 1. This relies on the default interval
    // recording both ticks.
    picture.failFrame = 1;
    RunRecording recording(options, &picture);
    std::string error;
    ASSERT_TRUE(recording.Start(1, error));
    EXPECT_TRUE(recording.AfterTick(1, error));
    EXPECT_FALSE(recording.AfterTick(2, error));
    EXPECT_EQ(error, "frame refused");
    // Tick 2 is still unrecorded here, and a retry would fail because the count is still 1.
    // Success therefore shows that none was made.
    EXPECT_TRUE(recording.Finish(2, error));  // finishes what was recorded, tries no other frame
    EXPECT_EQ(picture.finishes, 1);
    EXPECT_EQ(picture.frames, 1);
  }
  {
    FakePicture picture;
    picture.failFinish = true;
    RunRecording recording(options, &picture);
    std::string error;
    ASSERT_TRUE(recording.Start(1, error));
    // Zero ticks leave no last frame to add, so the error can come only from closing the video.
    EXPECT_FALSE(recording.Finish(0, error));
    EXPECT_EQ(error, "trailer refused");
  }
}

}  // namespace
}  // namespace virmal
