// --record: a headless run's video has a frame after every k-th tick and the
// last, at the size and rate asked for, showing what --png shows, and leaves
// the log and the dump as they are without it.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <cstdlib>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "render/VideoReadBack.h"
#include "window/WindowTestSupport.h"

namespace {

using virmal::videotest::ChannelDistance;

int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RecordCase {
  const char* name;
  const char* args;  // after a 3 x 4 run of seed 5 on a 320 x 240 picture
  const char* file;
  const char* codec;
  int frames;
  int width, height;
  double fps;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class HeadlessRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(HeadlessRecord, FramesSizeRateAndThePicture) {
  const RecordCase& k = GetParam();
  virmal::wintest::TempDir dir;
  const std::string run = "cd '" + dir.Path().string() + "' && '" VIRMAL_BINARY
                          "' --headless --rows 3 --cols 4 --seed 5 --quiet --png map.png " +
                          std::string(k.args) + " >out.txt 2>err.txt";
  ASSERT_EQ(RunShell(run), 0) << virmal::wintest::Slurp(dir.File("err.txt"));
  EXPECT_EQ(virmal::wintest::Slurp(dir.File("err.txt")), "");
  virmal::videotest::DecodedVideo video;
  std::string error;
  ASSERT_TRUE(virmal::videotest::ReadVideo(dir.File(k.file), {k.frames - 1}, video, error)) << error;
  EXPECT_EQ(video.codec, k.codec);
  EXPECT_EQ(video.frames, k.frames);
  EXPECT_EQ(video.width, k.width);
  EXPECT_EQ(video.height, k.height);
  EXPECT_DOUBLE_EQ(video.fps, k.fps);
  ASSERT_EQ(video.kept.size(), 1u);

  // The last frame is the final picture: every cell's colour at its centre,
  // wherever the picture is flat there (names and hatches are not).
  const QImage png(QString::fromStdString(dir.File("map.png")));
  const QImage& frame = video.kept.begin()->second;
  const double sx = double(png.width()) / frame.width(), sy = double(png.height()) / frame.height();
  int compared = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const int x = png.width() * (2 * c + 1) / 8, y = png.height() * (2 * r + 1) / 6;
      const uint32_t want = png.pixel(x, y) & 0xFFFFFF;
      bool flat = true;
      for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) flat &= (png.pixel(x + dx, y + dy) & 0xFFFFFF) == want;
      }
      if (!flat) continue;
      ++compared;
      const uint32_t seen = frame.pixel(int(x / sx), int(y / sy)) & 0xFFFFFF;
      EXPECT_LE(ChannelDistance(seen, want), 6) << "cell " << r << "," << c << std::hex << " saw " << seen
                                                << " drew " << want;
    }
  }
  EXPECT_GE(compared, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, HeadlessRecord,
    ::testing::Values(
        // 9 ticks, every 2nd and the last: after ticks 2, 4, 6, 8 and 9.
        RecordCase{"Mp4EverySecondTickAndTheLast",
                   "--ticks 9 --picture-size 320x240 --record run.mp4 --record-every 2", "run.mp4", "h264", 5, 320,
                   240, 10},
        RecordCase{"WebmScaledAtItsOwnRate",
                   "--ticks 9 --picture-size 320x240 --record run.webm --record-size 160x120 --record-fps 25",
                   "run.webm", "vp9", 9, 160, 120, 25},
        RecordCase{"OddPictureRoundsDownToEven", "--ticks 9 --picture-size 321x241 --record=run.mp4", "run.mp4",
                   "h264", 9, 320, 240, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeadlessRecord, TheLogAndTheDumpAreTheSameBytesAsWithout) {
  virmal::wintest::TempDir dir;
  const std::string in = "cd '" + dir.Path().string() + "' && '" VIRMAL_BINARY "' --headless --rows 6 --cols 8 --seed 11";
  ASSERT_EQ(RunShell(in + " --ticks 30 --log a.log --dump a.dump --quiet >/dev/null"), 0);
  ASSERT_EQ(RunShell(in + " --ticks 30 --log b.log --dump b.dump --quiet --picture-size 400x300 --record b.mp4"
                          " >/dev/null"),
            0);
  const std::string log = virmal::wintest::Slurp(dir.File("a.log"));
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(log == virmal::wintest::Slurp(dir.File("b.log")));
  EXPECT_EQ(virmal::wintest::Slurp(dir.File("a.dump")), virmal::wintest::Slurp(dir.File("b.dump")));
}

TEST(HeadlessRecord, AnUnwritableVideoIsRefusedBeforeAnyFileIsTouched) {
  virmal::wintest::TempDir dir;
  const std::string run = "cd '" + dir.Path().string() + "' && '" VIRMAL_BINARY
                          "' --headless --rows 3 --cols 3 --seed 1 --record missing/run.mp4 >out.txt 2>err.txt";
  EXPECT_EQ(RunShell(run), 2);
  EXPECT_EQ(virmal::wintest::Slurp(dir.File("err.txt")),
            "virmal: cannot write the video missing/run.mp4: its directory missing: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("Srag.log")));
}

// Stopped by a signal, the run still finishes its video: it plays to the last frame.
class RecordingStopped : public ::testing::TestWithParam<int> {};

TEST_P(RecordingStopped, LeavesAVideoThatPlays) {
  const int sig = GetParam();
  virmal::wintest::TempDir dir;
  const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(err.c_str(), "w", stderr);
    // Far too large to end by itself in the time the test takes.
    ::execl(VIRMAL_BINARY, VIRMAL_BINARY, "--headless", "--rows", "200", "--cols", "200", "--seed", "3", "--quiet",
            "--picture-size", "200x200", "--record", "run.mp4", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Some frames in: the log has lines and the video has bytes past its header.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  std::error_code ec;
  while (std::filesystem::file_size(dir.File("Srag.log"), ec) < 100000 || ec) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(::kill(pid, sig), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << virmal::wintest::Slurp(err);
  virmal::videotest::DecodedVideo video;
  std::string error;
  ASSERT_TRUE(virmal::videotest::ReadVideo(dir.File("run.mp4"), {}, video, error)) << error;
  EXPECT_GE(video.frames, 1);
  EXPECT_EQ(video.width, 200);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordingStopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return info.param == SIGINT ? "Sigint" : info.param == SIGTERM ? "Sigterm" : "Sighup";
});

}  // namespace
