// The keys of the window on the offscreen platform, pressed as a person
// would: where the focus goes, what each key does in each state of a run, and
// that none of it changes the designed picture or the log.
#include <sstream>

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "world/Tally.h"
#include "log/Utf8.h"
#include "render/PictureCanvas.h"
#include "shell/Headless.h"
#include "window/ChartWindow.h"
#include "window/Keys.h"
#include "window/LogWindow.h"
#include "window/InfoStrip.h"
#include "window/Main.h"
#include "window/OverlayBox.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;
using wintest::ErrorBoxWatcher;
using wintest::TempDir;
using ::testing::HasSubstr;

constexpr uint32_t kSeed = 4242;

// Each test gets its own fixture, so its own directory. The form is a local of the test body and
// is destroyed before `dir`, so the log's directory outlives the window that writes there.
class SteeringTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFmMain> MakeForm(FormSettings settings = {}) {
    // The fixed seed fills in only when the caller gave neither a seed nor a file to load, so a
    // test can still choose either. The log path and save directory below are overwritten in every
    // case.
    if (!settings.seed && !settings.load) settings.seed = kSeed;
    settings.logPath = dir.File("Srag.log");
    settings.saveDir = dir.Path().string();
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    // QApplication::focusWidget(), which Press relies on, needs an active window.
    QApplication::setActiveWindow(form.get());
    return form;
  }
  // Keys go where the keyboard sends them: to the widget that has the focus.
  static void Press(TFmMain& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    // With no focus at all, or with the focus in another top-level window, the key goes to the
    // form itself, so a test goes on steering the form after it has opened other windows.
    if (!target || target->window() != &form) target = &form;
    QTest::keyClick(target, key, modifiers);
  }
  // Types both sizes and presses Enter in the columns field. Nothing is checked here: a caller
  // that needs the run to have started must look at State() itself.
  void StartByEnter(TFmMain& form, const char* rows, const char* cols) {
    wintest::TypeInto(*form.Edit1, QString::fromUtf8(rows));
    wintest::TypeInto(*form.Edit2, QString::fromUtf8(cols));
    form.Edit2->setFocus();
    QTest::keyClick(form.Edit2, Qt::Key_Return);
  }
  // The log as it stands after the ticks so far (each tick's lines are written when it ends).
  std::string LogNow() const { return wintest::Slurp(dir.File("Srag.log")); }

  TempDir dir;
};

// What a headless run with the same seed leaves after `ticks` ticks: its log, its dump, its picture.
struct HeadlessRun {
  std::string log, dump;
  QImage picture;
};
// Writes to headless.log and headless.dump, so the window's Srag.log in the same directory stays
// untouched. `picture` must be the size of the form's picture, because images of different sizes
// never compare equal.
HeadlessRun RunHeadlessTicks(const TempDir& dir, int32_t rows, int32_t cols, uint32_t seed, uint64_t ticks,
                             QSize picture) {
  Options options;
  options.headless = true;
  options.rows = rows;
  options.cols = cols;
  options.seed = seed;
  options.ticks = ticks;
  options.log = dir.File("headless.log");
  options.dump = dir.File("headless.dump");
  options.pictureWidth = picture.width();
  options.pictureHeight = picture.height();
  options.quiet = true;
  PngPicture png(picture.width(), picture.height());
  std::ostringstream out, err;
  // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_EQ(RunHeadless(options, &png, out, err), 0) << err.str();
  // The deep copy lets the returned image outlive `png`, which dies with this call.
  return {wintest::Slurp(options.log), wintest::Slurp(*options.dump), png.Picture().Image().copy()};
}

TEST_F(SteeringTest, FocusStartsInTheRowsFieldAndMovesToThePauseButtonOnStart) {
  auto form = MakeForm();
  EXPECT_EQ(form->focusWidget(), form->Edit1) << "typing the map's size goes somewhere at once";
  StartByEnter(*form, "3", "4");
  EXPECT_EQ(form->State(), TFmMain::Phase::Running) << "Enter in a field presses Старт";
  EXPECT_EQ(form->Sim().N, 3);
  EXPECT_EQ(form->Sim().M, 4);
  EXPECT_EQ(form->focusWidget(), form->BtnPause);
}

TEST_F(SteeringTest, EnterInTheRowsFieldStartsToo) {
  auto form = MakeForm();
  wintest::TypeInto(*form->Edit1, "2");
  // Key_Enter is the keypad's key, while StartByEnter sends Key_Return, so between them the tests
  // cover both. Only the rows are typed here; the columns keep the value the field already had.
  QTest::keyClick(form->Edit1, Qt::Key_Enter);
  EXPECT_EQ(form->State(), TFmMain::Phase::Running);
  EXPECT_EQ(form->Sim().N, 2);
}

TEST_F(SteeringTest, EnterWithABadFieldShowsTheRussianErrorAndStartsNothing) {
  auto form = MakeForm();
  // The watcher has to exist before the key is pressed: it accepts the box from its own timer
  // while the box is open, which is why the text can be read right after keyClick.
  ErrorBoxWatcher boxes;
  wintest::TypeInto(*form->Edit2, "0");
  QTest::keyClick(form->Edit2, Qt::Key_Return);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr("число столбцов M"));
  EXPECT_EQ(form->State(), TFmMain::Phase::Waiting);
}

TEST_F(SteeringTest, SpaceNeverEndsTheProgramWhateverHasTheFocus) {
  auto form = MakeForm();
  // Waiting: the pause button is disabled, so Space does nothing, even on a focused button.
  for (QWidget* focus : {static_cast<QWidget*>(form->BtnExit), static_cast<QWidget*>(form->Button1)}) {
    // A focused Qt button normally clicks itself on Space, so with Выход focused this would close
    // the window if the form let the key through.
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->State(), TFmMain::Phase::Waiting);
  }
  StartByEnter(*form, "2", "3");
  // Running: Space on Выход pauses, exactly as the pause button would.
  form->BtnExit->setFocus();
  QTest::keyClick(form->BtnExit, Qt::Key_Space);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
  EXPECT_EQ(form->BtnPause->text(), QString::fromUtf8("Продолжить"));
  QTest::keyClick(form->BtnExit, Qt::Key_Space);
  EXPECT_EQ(form->State(), TFmMain::Phase::Running);
  EXPECT_EQ(form->BtnPause->text(), QString::fromUtf8("Пауза"));
  EXPECT_TRUE(form->isVisible());
}

TEST_F(SteeringTest, AtTheEndTheFocusLeavesTheButtonsAndSpaceStillDoesNothing) {
  auto form = MakeForm();
  StartByEnter(*form, "1", "1");
  // Calling the handler directly runs the tick here and now, without waiting for the timer's
  // interval.
  form->Timer1Timer();  // one state on a 1 x 1 map: over at once
  ASSERT_EQ(form->State(), TFmMain::Phase::Over);
  EXPECT_NE(form->focusWidget(), form->BtnExit);
  const uint64_t ticks = form->Sim().TicksDone;
  Press(*form, Qt::Key_Space);
  // The focus is put back on Выход by hand, so the second Space meets the worst case and not just
  // the place where the form left the focus.
  form->BtnExit->setFocus();
  QTest::keyClick(form->BtnExit, Qt::Key_Space);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Sim().TicksDone, ticks);
}

TEST_F(SteeringTest, RightArrowRunsExactlyOneTickOnlyWhilePaused) {
  auto form = MakeForm();
  StartByEnter(*form, "4", "5");
  Press(*form, Qt::Key_Right);
  EXPECT_EQ(form->Sim().TicksDone, 0u) << "running: the arrow leaves the timer alone";
  Press(*form, Qt::Key_Space);
  ASSERT_EQ(form->State(), TFmMain::Phase::Paused);
  // The count is compared after each press, so an arrow that ran no tick or two would fail at that
  // very step, and the state shows that stepping does not resume the run.
  for (uint64_t k = 1; k <= 3; ++k) {
    Press(*form, Qt::Key_Right);
    EXPECT_EQ(form->Sim().TicksDone, k);
    EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
  }
}

TEST_F(SteeringTest, PlusAndMinusStepThroughThePaces) {
  auto form = MakeForm();
  StartByEnter(*form, "2", "2");
  EXPECT_EQ(form->Pace(), kDesignedPace);
  struct Row {
    Qt::Key key;
    int pace;
    int interval;  // ms; 0 for as fast as possible
  };
  // The order matters, as each row starts from the pace the row before it left. The run begins at
  // pace 3 (100 ms), so the first plus gives 4. The repeated rows at 7 and at 0 check that the
  // pace stops at both ends and does not wrap round. Key_Equal counts as plus.
  const Row rows[] = {{Qt::Key_Plus, 4, 50},  {Qt::Key_Equal, 5, 20}, {Qt::Key_Plus, 6, 10}, {Qt::Key_Plus, 7, 0},
                      {Qt::Key_Plus, 7, 0},   {Qt::Key_Minus, 6, 10}, {Qt::Key_Minus, 5, 20}, {Qt::Key_Minus, 4, 50},
                      {Qt::Key_Minus, 3, 100}, {Qt::Key_Minus, 2, 200}, {Qt::Key_Minus, 1, 500}, {Qt::Key_Minus, 0, 1000},
                      {Qt::Key_Minus, 0, 1000}};
  for (const Row& row : rows) {
    Press(*form, row.key);
    EXPECT_EQ(form->Pace(), row.pace);
    EXPECT_EQ(form->Timer1.Interval(), row.interval) << "pace " << row.pace;
  }
  // The keypad's keys too.
  Press(*form, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(form->Pace(), 1);
}

TEST_F(SteeringTest, AsFastAsPossibleRunsTicksBackToBackToTheEnd) {
  auto form = MakeForm();
  StartByEnter(*form, "3", "3");
  // Four presses lead from the designed pace 3 to 7, the last one, whose interval is 0.
  for (int k = 0; k < 4; ++k) Press(*form, Qt::Key_Plus);
  ASSERT_EQ(kPaces[form->Pace()], 0);
  EXPECT_EQ(form->Timer1.Interval(), 0) << "the next ticks as soon as the window's events are seen to";
  form->Timer1Timer();
  EXPECT_GE(form->Sim().TicksDone, 1u);
  // qWaitFor runs the event loop, so from here on the timer itself drives the ticks. It returns as
  // soon as the run is over; 20000 ms is only the upper limit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->State() == TFmMain::Phase::Over; }, 20000));
}

TEST_F(SteeringTest, EndRunsToTheEndThenShowsTheLastMap) {
  auto form = MakeForm();
  StartByEnter(*form, "6", "6");
  Press(*form, Qt::Key_Space);
  Press(*form, Qt::Key_End);
  EXPECT_TRUE(form->Racing());
  EXPECT_TRUE(form->InfoLines().join(' ').contains(QString::fromUtf8("До конца")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->State() == TFmMain::Phase::Over; }, 20000));
  EXPECT_FALSE(form->Racing());
  EXPECT_FALSE(form->Timer1.Enabled());
  // The last map is the one shown: a city that is not the capital, in the one state's colour.
  const QImage shown = form->ImScene->grab().toImage();
  // Gos is indexed from 1, row first. If the city at row 6, column 1 is the capital, its neighbour
  // in column 2 is taken instead.
  const int32_t col = form->Sim().Gos[6][1].IsCapital ? 2 : 1;
  const Gostvo& city = form->Sim().Gos[6][col];
  // One pixel inside the cell on both axes. Column 1 gives x = 1 and column 2 gives x = CellW + 1;
  // row 6 starts at 5 * CellH.
  const QColor seen = shown.pixelColor((col - 1) * form->Sim().CellW + 1, 5 * form->Sim().CellH + 1);
  EXPECT_EQ(seen, QColor(city.ColorR, city.ColorG, city.ColorB));
  const QString info = form->InfoLines().join(' ');
  EXPECT_TRUE(info.contains(QString::fromUtf8("владеет всей картой"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QString::number(form->Sim().TicksDone)));
}

TEST_F(SteeringTest, AKeyStopsRunningToTheEndAndLeavesTheRunAsItWas) {
  auto form = MakeForm();
  // The map is large so that the run is still unfinished after the one timer call below, which may
  // run more than one tick while racing.
  StartByEnter(*form, "200", "200");
  Press(*form, Qt::Key_Space);
  Press(*form, Qt::Key_End);
  ASSERT_TRUE(form->Racing());
  form->Timer1Timer();
  const uint64_t ticks = form->Sim().TicksDone;
  EXPECT_GE(ticks, 1u);
  Press(*form, Qt::Key_I);  // any key: it stops the race and does nothing else
  EXPECT_FALSE(form->Racing());
  EXPECT_TRUE(form->InfoShown());
  EXPECT_EQ(form->State(), TFmMain::Phase::Paused) << "it was paused before End";
  EXPECT_EQ(form->BtnPause->text(), QString::fromUtf8("Продолжить"));
  // The interval is that of pace 3 again, so racing has not changed the chosen pace.
  EXPECT_EQ(form->Timer1.Interval(), 100);
  EXPECT_EQ(form->Sim().TicksDone, ticks);
}

TEST_F(SteeringTest, InfoOverlaySaysTheTickSeedSizeStatesAndLeader) {
  auto form = MakeForm();
  EXPECT_TRUE(form->InfoShown());
  EXPECT_TRUE(form->InfoLines().join(' ').contains(QString::number(kSeed)));
  StartByEnter(*form, "5", "8");
  form->Timer1Timer();
  form->Timer1Timer();
  const QString info = form->InfoLines().join('\n');
  EXPECT_TRUE(info.contains(QString::fromUtf8("Такт 2"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QString::fromUtf8("зерно %1").arg(kSeed)));
  EXPECT_TRUE(info.contains(QString::fromUtf8("5 × 8")));
  // The expected numbers are counted afresh from the simulation, so the overlay is checked against
  // the world and not against fixed values that depend on the seed.
  const Tally tally = TallyWorld(form->Sim());
  ASSERT_NE(tally.leader, nullptr);
  EXPECT_TRUE(info.contains(QString::fromUtf8("Государств: %1").arg(tally.states)));
  // State names are held in code page 1251 and must become UTF-8 before they can be compared with
  // the overlay's text.
  EXPECT_TRUE(info.contains(QString::fromUtf8(Cp1251ToUtf8(tally.leader->Name.View()).c_str())));
  Press(*form, Qt::Key_Space);
  EXPECT_TRUE(form->InfoLines().join(' ').contains(QString::fromUtf8("Пауза")));
  Press(*form, Qt::Key_I);
  EXPECT_FALSE(form->InfoShown());
  Press(*form, Qt::Key_I);
  EXPECT_TRUE(form->InfoShown());
}

TEST_F(SteeringTest, HelpListsEveryNamedKeyOnF1AndEscapeClosesIt) {
  auto form = MakeForm();
  Press(*form, Qt::Key_F1);  // in the rows field: F1 is not typing
  EXPECT_TRUE(form->HelpShown());
  EXPECT_EQ(form->Edit1->text(), "20");
  Press(*form, Qt::Key_Escape);
  EXPECT_FALSE(form->HelpShown());
  int named = 0;
  // Only bindings with a name are counted. The limit is a minimum, so adding a named key does not
  // break the test.
  for (const KeyBinding& key : WindowKeys()) named += key.name ? 1 : 0;
  EXPECT_GE(named, 14);
}

TEST_F(SteeringTest, TheFieldsKeepTheKeysThatTypeIntoThem) {
  auto form = MakeForm();
  form->Edit1->setFocus();
  form->Edit1->clear();
  // Outside a field plus, minus, I, N and Space steer the window. The letters arrive in lower case
  // because no Shift is sent.
  for (Qt::Key key : {Qt::Key_Plus, Qt::Key_1, Qt::Key_I, Qt::Key_N, Qt::Key_Space, Qt::Key_Minus}) {
    QTest::keyClick(form->Edit1, key);
  }
  EXPECT_EQ(form->Edit1->text(), "+1in -");
  EXPECT_EQ(form->Pace(), kDesignedPace);
  EXPECT_TRUE(form->InfoShown());
  // End only moves the cursor here, and Backspace then removes the minus, the last character
  // typed.
  QTest::keyClick(form->Edit1, Qt::Key_End);
  QTest::keyClick(form->Edit1, Qt::Key_Backspace);
  EXPECT_EQ(form->Edit1->text(), "+1in ");
  EXPECT_FALSE(form->Racing());
}

TEST_F(SteeringTest, NAfterTheEndStartsANewRunWithAnEmptiedLog) {
  auto form = MakeForm();
  Press(*form, Qt::Key_N);
  EXPECT_EQ(form->State(), TFmMain::Phase::Waiting) << "N before any run does nothing";
  StartByEnter(*form, "2", "2");
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->State() == TFmMain::Phase::Over; }, 30000));
  EXPECT_FALSE(LogNow().empty());
  Press(*form, Qt::Key_N);
  EXPECT_EQ(form->State(), TFmMain::Phase::Waiting);
  EXPECT_TRUE(LogNow().empty()) << "the log holds the current run only";
  EXPECT_TRUE(form->Edit1->isVisible() && form->Edit2->isVisible() && form->Button1->isVisible() &&
              form->Label1->isVisible());
  EXPECT_TRUE(form->BtnPause->isVisible());
  EXPECT_FALSE(form->BtnPause->isEnabled());
  EXPECT_EQ(form->BtnPause->text(), QString::fromUtf8("Пауза"));
  EXPECT_EQ(form->focusWidget(), form->Edit1);
  EXPECT_EQ(form->Picture()->Pixel(0, 0), 0xFFFFFFu) << "a white picture again";
  EXPECT_TRUE(form->LastText().isEmpty());
  EXPECT_TRUE(form->History().Points().empty());

  // The new run is a run like the first: its log is that of a headless run with its seed.
  const uint32_t seed = form->Seed();
  StartByEnter(*form, "3", "2");
  for (int k = 0; k < 3; ++k) form->Timer1Timer();
  // The headless run gets the ticks really done and not a plain 3, so the two still match if so
  // small a map is finished sooner.
  const HeadlessRun headless = RunHeadlessTicks(dir, 3, 2, seed, form->Sim().TicksDone,
                                                QSize(form->Picture()->Width(), form->Picture()->Height()));
  // Comparing inside EXPECT_TRUE keeps a failure from printing both logs in full.
  EXPECT_TRUE(LogNow() == headless.log) << "the log differs from the headless run's";
  EXPECT_EQ(form->Picture()->Image(), headless.picture);
}

TEST_F(SteeringTest, ARunThatTouchesNothingNewGivesTheDesignedPictureAndLog) {
  auto form = MakeForm();
  wintest::TypeInto(*form->Edit1, "20");
  wintest::TypeInto(*form->Edit2, "30");
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  for (int k = 0; k < 12; ++k) form->Timer1Timer();
  const QSize size(form->Picture()->Width(), form->Picture()->Height());
  const HeadlessRun headless = RunHeadlessTicks(dir, 20, 30, kSeed, 12, size);
  EXPECT_EQ(form->Picture()->Image(), headless.picture);
  EXPECT_TRUE(LogNow() == headless.log) << "the log differs from the headless run's";
  // What is shown is the picture, every pixel: the information stands in the strip below the map.
  // (Paused with the designed button, so that no tick comes while the window paints.)
  QTest::mouseClick(form->BtnPause, Qt::LeftButton);
  QApplication::processEvents();
  const QImage shown = form->ImScene->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Fatal, because the loops below read both images at the same coordinates.
  ASSERT_EQ(shown.size(), size);
  int differ = 0;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      // The mask drops the top byte, so only red, green and blue are compared.
      if ((shown.pixel(x, y) & 0xFFFFFF) != (headless.picture.pixel(x, y) & 0xFFFFFF)) ++differ;
    }
  }
  EXPECT_EQ(differ, 0) << "nothing covers the map";
  ASSERT_NE(form->Strip(), nullptr);
  EXPECT_TRUE(form->Strip()->isVisible()) << "the information box is shown by default";
  EXPECT_FALSE(form->Strip()->geometry().intersects(form->ImScene->geometry()));
  EXPECT_FALSE(form->Strip()->geometry().intersects(form->BtnPause->geometry()));
  EXPECT_FALSE(form->Strip()->geometry().intersects(form->LastTextRect())) << "beside the status line";
  // Grabbing makes the strip paint itself before Shown() is read.
  form->Strip()->grab();
  EXPECT_FALSE(form->Strip()->Shown().isEmpty());
  EXPECT_TRUE(form->Strip()->Shown().front().startsWith(form->InfoLines().front().left(8)));
}

TEST_F(SteeringTest, OverlayClearViewChartTooltipAndOutlineNeverChangeThePictureOrTheLog) {
  auto form = MakeForm();
  StartByEnter(*form, "20", "30");
  Press(*form, Qt::Key_Space);
  // This is tick 1, run before the other views are opened. The eleven steps further down make 12,
  // the count given to the headless run, and the chart must show 12 points, the early tick
  // included.
  Press(*form, Qt::Key_Right);
  Press(*form, Qt::Key_V);
  Press(*form, Qt::Key_G);
  Press(*form, Qt::Key_L);
  Press(*form, Qt::Key_F1);
  Press(*form, Qt::Key_I);
  ASSERT_NE(form->Chart(), nullptr);
  ASSERT_NE(form->LogView(), nullptr);
  EXPECT_TRUE(form->LogView()->isVisible());
  EXPECT_TRUE(form->Chart()->isVisible());
  QTest::mouseMove(form->ImScene, QPoint(100, 100));
  QTest::mouseClick(form->ImScene, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  for (int k = 0; k < 11; ++k) {
    Press(*form, Qt::Key_Right);
    // Gives the open views a chance to repaint after each tick, so that a view that disturbed the
    // picture or the log while painting would be caught.
    QApplication::processEvents();
  }
  ASSERT_EQ(form->Sim().TicksDone, 12u);
  EXPECT_TRUE(form->ClearView());
  EXPECT_FALSE(form->ClearPicture().isNull());
  EXPECT_EQ(form->Chart()->PointsShown(), 12);
  const QSize size(form->Picture()->Width(), form->Picture()->Height());
  const HeadlessRun headless = RunHeadlessTicks(dir, 20, 30, kSeed, 12, size);
  EXPECT_EQ(form->Picture()->Image(), headless.picture);
  EXPECT_TRUE(LogNow() == headless.log) << "the log differs from the headless run's";
}

}  // namespace
