// R in the window: a video of the run as it is shown, named after the seed and
// the tick, never over another file, said in the overlay, and changing neither
// the picture nor the log.
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/VideoReadBack.h"
#include "window/Main.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;
using ::testing::HasSubstr;
using wintest::TempDir;

constexpr uint32_t kSeed = 4242;

std::unique_ptr<TFmMain> MakeForm(const TempDir& dir) {
  FormSettings settings;
  settings.seed = kSeed;
  settings.logPath = dir.File("Srag.log");
  settings.saveDir = dir.Path().string();
  auto form = std::make_unique<TFmMain>(settings);
  form->show();
  QApplication::setActiveWindow(form.get());
  return form;
}

void Press(TFmMain& form, Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != &form) target = &form;
  QTest::keyClick(target, key);
}

// Starts a 4 x 5 run and pauses it at once.
void StartPaused(TFmMain& form) {
  wintest::TypeInto(*form.Edit1, QStringLiteral("4"));
  wintest::TypeInto(*form.Edit2, QStringLiteral("5"));
  form.Edit2->setFocus();
  QTest::keyClick(form.Edit2, Qt::Key_Return);
  Press(form, Qt::Key_Space);
  ASSERT_EQ(form.State(), TFmMain::Phase::Paused);
}

TEST(VideoKey, RecordsEveryTickShownAndTheStop) {
  TempDir dir;
  auto form = MakeForm(dir);
  StartPaused(*form);
  const uint64_t start = form->Sim().TicksDone;
  Press(*form, Qt::Key_R);
  const std::string path = form->RecordingPath();
  EXPECT_EQ(path, dir.File(("virmal-seed4242-tick" + std::to_string(start) + ".mp4").c_str()));
  EXPECT_THAT(form->RecordingNote().toStdString(), HasSubstr("Запись"));
  EXPECT_THAT(form->Note().toStdString(), HasSubstr("Запись начата"));
  for (int k = 0; k < 3; ++k) Press(*form, Qt::Key_Right);
  ASSERT_EQ(form->Sim().TicksDone, start + 3);
  Press(*form, Qt::Key_R);
  EXPECT_EQ(form->RecordingPath(), "");
  EXPECT_EQ(form->RecordingNote(), QString());
  EXPECT_THAT(form->Note().toStdString(), HasSubstr("Записано"));

  // The tick it started on, three steps, and the last picture again at the stop.
  videotest::DecodedVideo video;
  std::string error;
  ASSERT_TRUE(videotest::ReadVideo(path, {4}, video, error)) << error;
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.frames, 5);
  const QImage& picture = form->Picture()->Image();
  EXPECT_EQ(video.width, picture.width() & ~1);
  EXPECT_EQ(video.height, picture.height() & ~1);
  for (std::size_t f = 1; f < video.seconds.size(); ++f) EXPECT_GT(video.seconds[f], video.seconds[f - 1]) << f;
  // The last frame is the picture shown: flat places of it, within the codec's few levels.
  ASSERT_EQ(video.kept.size(), 1u);
  const QImage& frame = video.kept.begin()->second;
  int compared = 0;
  for (int y = 9; y + 9 < frame.height(); y += 37) {
    for (int x = 9; x + 9 < frame.width(); x += 41) {
      const uint32_t want = picture.pixel(x, y) & 0xFFFFFF;
      bool flat = true;
      for (int dy = -8; dy <= 8 && flat; ++dy) {
        for (int dx = -8; dx <= 8 && flat; ++dx) flat = (picture.pixel(x + dx, y + dy) & 0xFFFFFF) == want;
      }
      if (!flat) continue;
      ++compared;
      EXPECT_LE(videotest::ChannelDistance(frame.pixel(x, y) & 0xFFFFFF, want), 6) << x << "," << y;
    }
  }
  EXPECT_GT(compared, 20);
}

TEST(VideoKey, NeitherThePictureNorTheLogChange) {
  TempDir withVideo, without;
  auto a = MakeForm(withVideo);
  auto b = MakeForm(without);
  StartPaused(*a);
  StartPaused(*b);
  ASSERT_EQ(a->Sim().TicksDone, b->Sim().TicksDone);
  Press(*a, Qt::Key_R);
  for (int k = 0; k < 4; ++k) {
    Press(*a, Qt::Key_Right);
    Press(*b, Qt::Key_Right);
  }
  Press(*a, Qt::Key_R);
  a->CloseLog();
  b->CloseLog();
  EXPECT_TRUE(a->Picture()->Image() == b->Picture()->Image());
  const std::string log = wintest::Slurp(withVideo.File("Srag.log"));
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(log == wintest::Slurp(without.File("Srag.log")));
}

TEST(VideoKey, NeverReplacesAFileAndWaitsForARun) {
  TempDir dir;
  auto form = MakeForm(dir);
  // Before Старт the keys go to the size fields; the action itself waits for a run.
  form->RecordKey();
  EXPECT_EQ(form->RecordingPath(), "");
  EXPECT_THAT(form->Note().toStdString(), HasSubstr("Нечего записывать"));
  StartPaused(*form);
  const std::string taken =
      dir.File(("virmal-seed4242-tick" + std::to_string(form->Sim().TicksDone) + ".mp4").c_str());
  std::ofstream(taken) << "someone's file";
  Press(*form, Qt::Key_R);
  EXPECT_EQ(form->RecordingPath(), taken.substr(0, taken.size() - 4) + "-2.mp4");
  Press(*form, Qt::Key_R);
  EXPECT_EQ(wintest::Slurp(taken), "someone's file");
  EXPECT_GT(std::filesystem::file_size(taken.substr(0, taken.size() - 4) + "-2.mp4"), 0u);
}

}  // namespace
