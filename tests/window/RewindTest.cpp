// Going back and forth over a run in the window: ←, PgUp, PgDn and Home show
// any tick reached as the straight run showed it (its world, its picture),
// Ctrl+D saves the tick shown, and the log holds every tick once, in order,
// growing only past the furthest tick reached.
#include <sstream>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "render/PictureCanvas.h"
#include "shell/Headless.h"
#include "window/ChartWindow.h"
#include "log/Utf8.h"
#include "window/LogWindow.h"
#include "window/Main.h"
#include "window/InfoStrip.h"
#include "window/TimelineBar.h"
#include "window/WindowTestSupport.h"
#include "world/Dump.h"

namespace {

using namespace virmal;
using wintest::TempDir;

constexpr uint32_t kSeed = 4242;  // 20 x 30 ends after tick 550, 6 x 6 after tick 16

class RewindTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFmMain> Start(const char* rows, const char* cols, std::optional<SavedWorld> load = {}) {
    FormSettings settings;
    if (load) {
      settings.load = std::move(load);
    } else {
      settings.seed = kSeed;
    }
    settings.logPath = dir.File("Srag.log");
    settings.saveDir = dir.Path().string();
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    QApplication::setActiveWindow(form.get());
    wintest::TypeInto(*form->Edit1, QString::fromUtf8(rows));
    wintest::TypeInto(*form->Edit2, QString::fromUtf8(cols));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    Press(*form, Qt::Key_Space);  // paused at the first tick
    EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
    return form;
  }
  static void Press(TFmMain& form, Qt::Key key, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (int k = 0; k < times; ++k) {
      QWidget* target = QApplication::focusWidget();
      if (!target || target->window() != &form) target = &form;
      QTest::keyClick(target, key, modifiers);
    }
  }
  // What a headless run with the same seed leaves after `ticks` ticks.
  struct Straight {
    std::string log, dump;
    QImage picture;
  };
  Straight Headless(const TFmMain& form, uint64_t ticks) {
    Options options;
    options.headless = true;
    options.rows = form.Sim().N;
    options.cols = form.Sim().M;
    options.seed = kSeed;
    options.ticks = ticks;
    options.log = dir.File("headless.log");
    options.dump = dir.File("headless.dump");
    options.pictureWidth = form.Picture()->Width();
    options.pictureHeight = form.Picture()->Height();
    options.quiet = true;
    PngPicture png(options.pictureWidth, options.pictureHeight);
    std::ostringstream out, err;
    EXPECT_EQ(RunHeadless(options, &png, out, err), 0) << err.str();
    return {virmal::testing::Slurp(options.log), virmal::testing::Slurp(*options.dump), png.Picture().Image().copy()};
  }
  // The tick shown is the straight run's: the world and the picture.
  void ExpectShownIsStraight(TFmMain& form, uint64_t tick) {
    ASSERT_EQ(form.Sim().TicksDone, tick);
    const Straight straight = Headless(form, tick);
    EXPECT_TRUE(FormatDump(form.Sim(), DumpState(form)) == straight.dump) << "tick " << tick;
    EXPECT_TRUE(form.Picture()->Image() == straight.picture) << "tick " << tick;
  }
  // The generator's state as Ctrl+D saves it, read back from the file it writes.
  uint32_t DumpState(TFmMain& form) {
    Press(form, Qt::Key_D, 1, Qt::ControlModifier);
    const std::string name = "virmal-seed" + std::to_string(kSeed) + "-tick" + std::to_string(form.Sim().TicksDone) + ".dump";
    const std::string text = virmal::testing::Slurp(dir.File(name.c_str()));
    std::filesystem::remove(dir.File(name.c_str()));
    auto world = std::make_unique<World>();
    uint32_t state = 0;
    std::string error;
    EXPECT_TRUE(ParseDump(text, *world, state, error)) << name << ": " << error;
    return state;
  }
  std::string LogNow() const { return virmal::testing::Slurp(dir.File("Srag.log")); }

  TempDir dir;
};

TEST_F(RewindTest, AnyTickReachedIsShownAsReachedAndTheLogHoldsEachTickOnce) {
  auto form = Start("20", "30");
  Press(*form, Qt::Key_PageDown);  // 100 ticks on, with the log
  Press(*form, Qt::Key_Right, 20);
  ASSERT_EQ(form->Sim().TicksDone, 120u);
  const std::string logAt120 = LogNow();
  EXPECT_TRUE(logAt120 == Headless(*form, 120).log);
  Press(*form, Qt::Key_PageUp);
  Press(*form, Qt::Key_Right, 17);
  ExpectShownIsStraight(*form, 37);
  Press(*form, Qt::Key_Left, 3);
  ExpectShownIsStraight(*form, 34);
  EXPECT_TRUE(LogNow() == logAt120) << "going back and replaying wrote nothing";
  Press(*form, Qt::Key_Home);
  ExpectShownIsStraight(*form, 0);
  Press(*form, Qt::Key_Left);
  EXPECT_EQ(form->Sim().TicksDone, 0u) << "nothing before the first tick";
  // On past the furthest tick: replayed to 120, then run with the log.
  Press(*form, Qt::Key_PageDown, 2);
  Press(*form, Qt::Key_Right, 40);
  ExpectShownIsStraight(*form, 240);
  EXPECT_TRUE(LogNow() == Headless(*form, 240).log) << "the log of 240 ticks, none twice";
  EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
}

TEST_F(RewindTest, BackFromTheEndTheRunGoesOnAgainToTheSameEnd) {
  auto form = Start("6", "6");
  Press(*form, Qt::Key_End);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->State() == TFmMain::Phase::Over; }, 20000));
  const uint64_t end = form->Sim().TicksDone;
  const std::string log = LogNow();
  Press(*form, Qt::Key_Left);
  EXPECT_EQ(form->Sim().TicksDone, end - 1);
  EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
  EXPECT_TRUE(form->BtnPause->isVisible());
  ExpectShownIsStraight(*form, end - 1);
  Press(*form, Qt::Key_Right);
  EXPECT_EQ(form->State(), TFmMain::Phase::Over);
  ExpectShownIsStraight(*form, end);
  Press(*form, Qt::Key_PageDown);
  EXPECT_EQ(form->Sim().TicksDone, end) << "nothing after the end";
  EXPECT_TRUE(LogNow() == log);
}

TEST_F(RewindTest, AClickOnTheBarGoesToItsTickAndTheBarStandsBelowTheMap) {
  auto form = Start("20", "30");
  Press(*form, Qt::Key_PageDown);
  Press(*form, Qt::Key_Right, 20);
  Press(*form, Qt::Key_T);
  ASSERT_TRUE(form->TimelineShown());
  QApplication::processEvents();
  TimelineStrip* bar = form->TimelineBar();
  ASSERT_TRUE(bar && bar->isVisible());
  EXPECT_GT(bar->geometry().top(), form->ImScene->geometry().bottom()) << "below the map, never over it";
  EXPECT_LT(bar->geometry().right(), form->BtnPause->geometry().left());
  EXPECT_FALSE(bar->geometry().intersects(form->Strip()->geometry())) << "beside the information";
  // The map shows as drawn.
  const QImage shown = form->ImScene->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(shown == form->Picture()->Image().convertToFormat(QImage::Format_RGB32));
  // The point of the bar that stands for tick 37.
  const QRect area = bar->rect();
  const TimelineSpan span{0, 0, 120, 120};
  int x = area.left();
  while (x < area.right() && TickAtBar(area, span, x) < 37) ++x;
  ASSERT_EQ(TickAtBar(area, span, x), 37u);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, area.height() / 2));
  ExpectShownIsStraight(*form, 37);
  EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(area.right(), area.height() / 2));
  EXPECT_EQ(form->Sim().TicksDone, 120u) << "the bar's end is the furthest tick";
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(0, area.height() / 2));
  EXPECT_EQ(form->Sim().TicksDone, 0u);
  EXPECT_TRUE(LogNow() == Headless(*form, 120).log);
  Press(*form, Qt::Key_T);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(RewindTest, TheLogWindowShowsTheLinesUpToTheTickShown) {
  auto form = Start("20", "30");
  Press(*form, Qt::Key_PageDown);
  Press(*form, Qt::Key_L);
  ASSERT_TRUE(form->LogView() && form->LogView()->isVisible());
  const int all = form->LogView()->Shown();
  Press(*form, Qt::Key_PageUp);
  Press(*form, Qt::Key_Right, 37);
  ASSERT_EQ(form->Sim().TicksDone, 37u);
  // The lines of 37 ticks, the last of them the headless log's last.
  const std::string log = Headless(*form, 37).log;
  int lines = 0;
  for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  ASSERT_GT(lines, 0);
  EXPECT_EQ(form->LogView()->Shown(), lines);
  const std::size_t lastStart = log.rfind("\r\n", log.size() - 3) + 2;
  EXPECT_EQ(form->LogView()->ShownLine(lines - 1).toStdString(),
            Cp1251ToUtf8(std::string_view(log).substr(lastStart, log.size() - 2 - lastStart)));
  Press(*form, Qt::Key_PageDown);  // to 137, past the furthest
  EXPECT_EQ(form->LogView()->Shown(), static_cast<int>(form->LogView()->Held())) << "every line again";
  EXPECT_GT(form->LogView()->Shown(), all);
}

TEST_F(RewindTest, ALoadedWorldsTimelineStartsAtItsTick) {
  auto first = Start("20", "30");
  Press(*first, Qt::Key_PageDown, 3);
  Press(*first, Qt::Key_D, 1, Qt::ControlModifier);
  const std::string dump = dir.File("virmal-seed4242-tick300.dump");
  const std::string straight = virmal::testing::Slurp(dump);
  Press(*first, Qt::Key_PageDown);  // on to 400: what the loaded run must reach again
  Press(*first, Qt::Key_D, 1, Qt::ControlModifier);
  const std::string at400 = virmal::testing::Slurp(dir.File("virmal-seed4242-tick400.dump"));
  first.reset();
  SavedWorld saved;
  std::string error;
  ASSERT_TRUE(ReadSavedWorld(dump, saved, error)) << error;
  auto form = Start("20", "30", saved);
  EXPECT_EQ(form->RunTimeline().First(), 300u);
  Press(*form, Qt::Key_PageDown, 2);
  Press(*form, Qt::Key_Home);
  EXPECT_EQ(form->Sim().TicksDone, 300u);
  Press(*form, Qt::Key_Left);
  EXPECT_EQ(form->Sim().TicksDone, 300u) << "nothing before the loaded tick";
  EXPECT_TRUE(virmal::testing::Slurp(dump) == straight);
  Press(*form, Qt::Key_PageDown);
  ASSERT_EQ(form->Sim().TicksDone, 400u);
  std::filesystem::remove(dir.File("virmal-seed4242-tick400.dump"));
  Press(*form, Qt::Key_D, 1, Qt::ControlModifier);
  // A loaded world's files are named after the generator's state it was loaded with.
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-tick400.dump")) {
      found = true;
      EXPECT_TRUE(virmal::testing::Slurp(entry.path().string()) == at400) << name;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(RewindTest, TheChartsCursorStandsAtTheTickShownWhileTheRunIsTakenBack) {
  auto form = Start("20", "30");
  Press(*form, Qt::Key_PageDown);
  Press(*form, Qt::Key_G);
  ASSERT_TRUE(form->Chart() && form->Chart()->isVisible());
  EXPECT_EQ(form->Chart()->CursorTick(), std::nullopt) << "at the furthest tick, no cursor";
  Press(*form, Qt::Key_Left, 3);
  EXPECT_EQ(form->Chart()->CursorTick(), std::optional<uint64_t>(97));
  Press(*form, Qt::Key_Home);
  EXPECT_EQ(form->Chart()->CursorTick(), std::optional<uint64_t>(0));
  Press(*form, Qt::Key_PageDown);
  EXPECT_EQ(form->Chart()->CursorTick(), std::nullopt);
  EXPECT_EQ(form->Chart()->PointsShown(), 100) << "no point twice";
}

}  // namespace
