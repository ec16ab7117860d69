// The main window on the offscreen platform: creation, the three buttons, the
// four states, refused input and the faults of the event log.
#include <cerrno>
#include <memory>

#include <QApplication>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/SyncLogWriter.h"
#include "window/Layout.h"
#include "window/Main.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;
using wintest::ErrorBoxWatcher;
using wintest::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// Drives a real main window through its widgets and checks its public state. The fixture opens the
// form with a fixed seed and a log in a temporary directory; Start types the map size and clicks
// the button, and a test then calls Timer1Timer itself when it needs a tick at once. Error boxes
// are collected by an ErrorBoxWatcher, which has to exist before the step that opens a box. The
// log tests replace the log's output with a sink that fails while a flag is set, then follow the
// form through pause, retry and closing.
const QString kPause = QString::fromUtf8("Пауза");
const QString kContinue = QString::fromUtf8("Продолжить");

// A log sink that fails with "No space left on device" while told to.
class DiskFullWhileToldSink : public LogSink {
 public:
  // Both arguments are held by reference, so a test can switch the fault on and off and read the
  // output while the log owns the sink.
  DiskFullWhileToldSink(std::string& out, const bool& failing) : out_(out), failing_(failing) {}
  long Write(const char* data, std::size_t size) override {
    // A failure is reported as a negative errno value and takes none of the data, so whatever
    // appears in `out_` came from a successful write.
    if (failing_) return -ENOSPC;
    out_.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
  const bool& failing_;
};

class FmMainTest : public ::testing::Test {
 protected:
  // An empty path means Srag.log in the test's own directory, so tests do not share a log.
  std::unique_ptr<TFmMain> MakeForm(std::string logPath = {}) {
    FormSettings settings;
    settings.seed = 20240601;
    settings.logPath = logPath.empty() ? dir.File("Srag.log") : logPath;
    auto form = std::make_unique<TFmMain>(settings);
    // A child of a hidden window does not count as visible in Qt, so the isVisible checks need the
    // form shown.
    form->show();
    return form;
  }
  void Start(TFmMain& form, const char* rows, const char* cols) {
    wintest::TypeInto(*form.Edit1, QString::fromUtf8(rows));
    wintest::TypeInto(*form.Edit2, QString::fromUtf8(cols));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
  }
  // This and StartControlsHidden are not opposites: with some of the four controls shown and some
  // hidden, both return false. Tests that check both therefore catch a half-switched form.
  static bool StartControlsShown(const TFmMain& form) {
    return form.Label1->isVisible() && form.Edit1->isVisible() && form.Edit2->isVisible() && form.Button1->isVisible();
  }
  static bool StartControlsHidden(const TFmMain& form) {
    return !form.Label1->isVisible() && !form.Edit1->isVisible() && !form.Edit2->isVisible() &&
           !form.Button1->isVisible();
  }

  // A member of the fixture, so it is made anew for each test and outlives the form, which is
  // local to the test body.
  TempDir dir;
};

TEST_F(FmMainTest, CreationLaysTheWindowOutToTheScreen) {
  auto form = MakeForm();
  // The expected places come from the same layout function fed with the actual screen's measures,
  // so the test does not depend on one screen size.
  const WindowLayout layout = LayOutWindow(tk::ScreenHeight(), tk::MonitorWidth(*form));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Вирмал"));
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->geometry(), QRect(0, 0, layout.Window.Width, layout.Window.Height));
  EXPECT_EQ(form->ImScene->geometry(), QRect(0, 0, layout.Scene.Width, layout.Scene.Height));
  EXPECT_EQ(form->BtnExit->geometry(),
            QRect(layout.Exit.Left, layout.Exit.Top, layout.Exit.Width, layout.Exit.Height));
  EXPECT_EQ(form->BtnPause->geometry(),
            QRect(layout.Pause.Left, layout.Pause.Top, layout.Pause.Width, layout.Pause.Height));
  // The picture has the image's size and starts white.
  ASSERT_NE(form->Picture(), nullptr);
  EXPECT_EQ(form->Picture()->Width(), form->ImScene->width());
  EXPECT_EQ(form->Picture()->Height(), form->ImScene->height());
  EXPECT_EQ(form->Picture()->Pixel(0, 0), 0xFFFFFFu);
  // The start controls keep their designed places and texts.
  EXPECT_EQ(form->Edit1->geometry(), QRect(144, 128, 121, 21));
  EXPECT_EQ(form->Edit2->geometry(), QRect(264, 128, 121, 21));
  EXPECT_EQ(form->Button1->geometry(), QRect(392, 128, 75, 25));
  EXPECT_EQ(form->Label1->pos(), QPoint(56, 136));
  EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Введите N И М: "));
  EXPECT_EQ(form->Edit1->text(), "20");
  EXPECT_EQ(form->Edit2->text(), "30");
  EXPECT_EQ(form->Button1->text(), QString::fromUtf8("Старт"));
  EXPECT_EQ(form->BtnExit->text(), QString::fromUtf8("Выход"));
  EXPECT_EQ(form->Seed(), 20240601u);
  // The log is opened with the window, before any run has started.
  EXPECT_TRUE(form->Log().IsOpen());
}

TEST_F(FmMainTest, TypeStartPauseTwiceAndExit) {
  auto form = MakeForm();
  Start(*form, "3", "4");
  EXPECT_EQ(form->Sim().N, 3);
  EXPECT_EQ(form->Sim().M, 4);
  // The first field is the number of rows and the second the columns, so the width is divided by 4
  // and the height by 3.
  EXPECT_EQ(form->Sim().CellW, form->ImScene->width() / 4);
  EXPECT_EQ(form->Sim().CellH, form->ImScene->height() / 3);
  EXPECT_FALSE(form->Sim().Gos[3][4].Name.Empty()) << "the world is generated";
  EXPECT_TRUE(StartControlsHidden(*form));
  EXPECT_TRUE(form->BtnPause->isEnabled());
  EXPECT_TRUE(form->Timer1.Enabled());

  // Calling the handler directly gives a tick without waiting for the timer.
  form->Timer1Timer();
  const uint64_t ticks = form->Sim().TicksDone;
  // A lower bound, because the timer is running too and may have added ticks of its own.
  EXPECT_GE(ticks, 1u);
  // The map is painted: the top left cell in its city's colour.
  const Gostvo& first = form->Sim().Gos[1][1];
  // The picture packs a pixel as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
  EXPECT_EQ(form->Picture()->Pixel(0, 0),
            static_cast<uint32_t>(first.ColorR << 16 | first.ColorG << 8 | first.ColorB));
  // The status line on the form, at the bottom left.
  const QString status = form->LastText();
  EXPECT_TRUE(status.startsWith("The biggest is : ")) << status.toStdString();
  EXPECT_TRUE(status.endsWith(QString(11, u' ')));
  // The text's top is the form's height less the text's height, so its last row ends at the bottom
  // edge; it starts one pixel from the left.
  EXPECT_EQ(form->LastTextRect().topLeft(), QPoint(1, form->height() - form->TextHeight(status)));

  QTest::mouseClick(form->BtnPause, Qt::LeftButton);
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_EQ(form->BtnPause->text(), kContinue);
  const uint64_t pausedAt = form->Sim().TicksDone;
  QTest::mouseClick(form->BtnPause, Qt::LeftButton);
  EXPECT_TRUE(form->Timer1.Enabled());
  EXPECT_EQ(form->BtnPause->text(), kPause);
  EXPECT_EQ(form->Sim().TicksDone, pausedAt) << "the world is not touched by pausing";

  QTest::mouseClick(form->BtnExit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  // The log has to be closed before the file is read below, so that all lines have reached it.
  EXPECT_FALSE(form->Log().IsOpen());
  const std::string log = wintest::Slurp(dir.File("Srag.log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
}

// No handler is called by hand here: qWaitFor runs the event loop and returns as soon as two ticks
// are done, so the ticks must come from the timer itself.
TEST_F(FmMainTest, TheTimerDrivesTicks) {
  auto form = MakeForm();
  Start(*form, "2", "2");
  // A limit for a failure only, far beyond two ticks on a loaded machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Sim().TicksDone >= 2; }, 30000));
}

enum class State { Waiting, Running, Paused, Over };

// The controls expected in one state. While waiting the pause button is visible but disabled; when
// the run is over it is hidden but still enabled, so the two flags are checked separately.
struct StateRow {
  const char* name;
  State state;
  bool startControls, pauseVisible, pauseEnabled;
  const char* pauseCaption;
  bool timerOn;
};

// FmMainTest already derives from ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class FmMainStateTest : public FmMainTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(FmMainStateTest, ControlsAndTimer) {
  const StateRow& row = GetParam();
  auto form = MakeForm();
  const bool over = row.state == State::Over;
  // The Over row needs a 1 x 1 map to finish in one tick; the others use 2 x 3. Waiting skips the
  // start altogether.
  if (row.state != State::Waiting) Start(*form, over ? "1" : "2", over ? "1" : "3");
  if (row.state == State::Paused) form->BtnPauseClick();
  if (row.state == State::Over) form->Timer1Timer();  // a 1 x 1 map is one state: the first tick ends the run
  EXPECT_EQ(StartControlsShown(*form), row.startControls);
  // Checked along with the line above so that a mix of shown and hidden controls fails in either
  // case.
  EXPECT_EQ(StartControlsHidden(*form), !row.startControls);
  EXPECT_EQ(form->BtnPause->isVisible(), row.pauseVisible);
  EXPECT_EQ(form->BtnPause->isEnabled(), row.pauseEnabled);
  EXPECT_EQ(form->BtnPause->text(), QString::fromUtf8(row.pauseCaption));
  EXPECT_EQ(form->Timer1.Enabled(), row.timerOn);
  EXPECT_TRUE(form->BtnExit->isVisible() && form->BtnExit->isEnabled()) << "exit works in every state";
  if (over) {
    const uint64_t ticks = form->Sim().TicksDone;
    const uint32_t corner = form->Picture()->Pixel(0, 0);
    // The slot is called directly because a hidden button cannot be clicked. The tick count and
    // the corner pixel are taken before the call and must be the same after it.
    form->BtnPauseClick();  // hidden, but even a stray call must not restart the run
    EXPECT_EQ(form->Sim().TicksDone, ticks);
    EXPECT_EQ(form->Picture()->Pixel(0, 0), corner) << "the last map stays";
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, FmMainStateTest,
    ::testing::Values(StateRow{"Waiting", State::Waiting, true, true, false, "Пауза", false},
                      StateRow{"Running", State::Running, false, true, true, "Пауза", true},
                      StateRow{"Paused", State::Paused, false, true, true, "Продолжить", false},
                      StateRow{"Over", State::Over, false, false, true, "Пауза", false}),
    [](const ::testing::TestParamInfo<StateRow>& info) { return std::string(info.param.name); });

struct InputRow {
  const char* name;
  QString rows, cols;
  bool accepted;
  // Left empty in accepted rows, which return before it is read.
  const char* field;  // named in the error box by what it means
  bool paste = false;
};

// Parts of the message to look for, compared as UTF-8 bytes.
const char* const kRows = "число строк N";
const char* const kCols = "число столбцов M";

class FmMainInputTest : public FmMainTest, public ::testing::WithParamInterface<InputRow> {};

// Each refused row spoils one field and leaves the other valid, so the box must name the field
// that is wrong. Accepted rows check that the run starts without a box and return early.
TEST_P(FmMainInputTest, RefusesAnythingButAnIntegerFromOneTo200) {
  const InputRow& row = GetParam();
  auto form = MakeForm();
  ErrorBoxWatcher boxes;
  wintest::TypeInto(*form->Edit1, row.rows);
  if (row.paste) {
    wintest::PasteInto(*form->Edit2, row.cols);
    // The field must hold the whole paste; if it cut the text, the row would test a shorter
    // number.
    ASSERT_EQ(form->Edit2->text().size(), row.cols.size());
  } else {
    wintest::TypeInto(*form->Edit2, row.cols);
  }
  // The field takes any characters as typed, so the refusal has to come from pressing the button.
  ASSERT_EQ(form->Edit1->text(), row.rows);
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  if (row.accepted) {
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_TRUE(form->Timer1.Enabled());
    EXPECT_GE(form->Sim().N, 1);
    return;
  }
  ASSERT_EQ(boxes.Texts().size(), 1u);
  // In the window's language, naming the field by its meaning rather than by its control.
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr(row.field));
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr("от 1 до 200"));
  EXPECT_THAT(boxes.Texts()[0].toStdString(), Not(HasSubstr("Edit")));
  // The LongPaste row enters 10000 digits, so a message that quoted them all would break this
  // limit.
  EXPECT_LT(boxes.Texts()[0].size(), 300) << "a long paste is not quoted whole";
  // Nothing else changes: the start controls stay, the run has not begun.
  EXPECT_TRUE(StartControlsShown(*form));
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_FALSE(form->BtnPause->isEnabled());
  // N is still 0, so no part of the refused size has been stored, not even a valid row count
  // beside bad columns.
  EXPECT_EQ(form->Sim().N, 0);
  EXPECT_EQ(form->Edit1->text(), row.rows);
  // The next press reads both fields again.
  Start(*form, "2", "5");
  // The count stays at 1: the corrected input opens no second box.
  EXPECT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(form->Sim().N, 2);
  EXPECT_EQ(form->Sim().M, 5);
  EXPECT_TRUE(StartControlsHidden(*form));
}

// The edges of the range are 0 and 201 refused, 1 and 200 accepted. Blanks are allowed before the
// number but not after it, and a plus sign is allowed. BeyondInt32 must be refused rather than
// wrap to some number inside the range.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FmMainInputTest,
    ::testing::Values(InputRow{"Empty", "", "30", false, kRows},
                      InputRow{"Blanks", "   ", "30", false, kRows},
                      InputRow{"PlusSign", "+5", "30", true, ""},
                      InputRow{"LeadingBlanks", "  7", "30", true, ""},
                      InputRow{"TrailingBlank", "7 ", "30", false, kRows},
                      InputRow{"Negative", "-3", "30", false, kRows},
                      InputRow{"Zero", "0", "30", false, kRows},
                      InputRow{"One", "1", "1", true, ""},
                      InputRow{"TwoHundred", "200", "200", true, ""},
                      InputRow{"TwoHundredOne", "201", "30", false, kRows},
                      InputRow{"BeyondInt32", "99999999999", "30", false, kRows},
                      InputRow{"TrailingLetters", "12abc", "30", false, kRows},
                      InputRow{"Cyrillic", QString::fromUtf8("двадцать"), "30", false, kRows},
                      InputRow{"ColumnsZero", "20", "0", false, kCols},
                      InputRow{"ColumnsCyrillic", "20", QString::fromUtf8("тридцать"), false, kCols},
                      InputRow{"LongPaste", "20", QString(10000, u'7'), false, kCols, true}),
    [](const ::testing::TestParamInfo<InputRow>& info) { return std::string(info.param.name); });

TEST(StrToIntTest, ReadsDecimalIntegersWithSignAndLeadingBlanks) {
  struct Row {
    const char* text;
    bool ok;
    int32_t value;
  };
  // The limits are tested from both sides: 2147483647 is read and 2147483648 refused, and likewise
  // at the negative end. 007 is decimal 7, and a hexadecimal prefix is refused.
  for (const Row& row : {Row{"42", true, 42}, Row{"+5", true, 5}, Row{"-3", true, -3}, Row{"  \t7", true, 7},
                         Row{"007", true, 7}, Row{"2147483647", true, INT32_MAX}, Row{"-2147483648", true, INT32_MIN},
                         Row{"2147483648", false, 0}, Row{"-2147483649", false, 0}, Row{"", false, 0},
                         Row{" ", false, 0}, Row{"+", false, 0}, Row{"7 ", false, 0}, Row{"1 2", false, 0},
                         Row{"0x10", false, 0}, Row{"--1", false, 0}, Row{"\xEF\xBC\x91", false, 0}}) {
    // A value that no accepted row expects, so a call that returns true without storing a result
    // is noticed. For refused rows the value is not checked.
    int32_t value = -99;
    EXPECT_EQ(tk::StrToInt(QString::fromUtf8(row.text), value), row.ok) << '"' << row.text << '"';
    if (row.ok) {
      EXPECT_EQ(value, row.value) << row.text;
    }
  }
}

TEST_F(FmMainTest, FailedLogWritePausesShowsOneBoxAndContinuingRetries) {
  auto form = MakeForm();
  Start(*form, "2", "3");
  std::string written;
  bool failing = true;
  // Swapped in after the start, so the first tick run below is the one that meets the full disk.
  form->Log().UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<DiskFullWhileToldSink>(written, failing), "Srag.log"));

  uint64_t ticksInBox = 0, ticksAfterStrayTimer = 0;
  bool timerInBox = true;
  // The callback runs while the box is open and records the state there, since the form may look
  // different once the box has closed.
  ErrorBoxWatcher boxes([&] {
    // Inside the box's own event loop: timer events and clicks must not start a tick.
    ticksInBox = form->Sim().TicksDone;
    form->Timer1Timer();
    form->BtnPauseClick();
    ticksAfterStrayTimer = form->Sim().TicksDone;
    timerInBox = form->Timer1.Enabled();
  });
  form->Timer1Timer();
  // One box in all, although the callback called the timer handler again while it was open.
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr("Srag.log"));
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr("No space left on device"));
  EXPECT_EQ(ticksAfterStrayTimer, ticksInBox);
  EXPECT_FALSE(timerInBox);
  // Paused as the pause button would leave it.
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_EQ(form->BtnPause->text(), kContinue);
  EXPECT_TRUE(written.empty());
  // Taken after the failed tick as the base for the check that continuing adds exactly one tick
  // and does not repeat or skip any.
  const uint64_t ticks = form->Sim().TicksDone;

  // The fault ends before the run is continued, so the next write succeeds and can carry the kept
  // lines.
  failing = false;
  form->BtnPauseClick();
  EXPECT_TRUE(form->Timer1.Enabled());
  form->Timer1Timer();
  EXPECT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(form->Sim().TicksDone, ticks + 1);
  // The first tick's leader line was kept and written by the retry.
  EXPECT_EQ(written.rfind("=========== ", 0), 0u);
}

TEST_F(FmMainTest, ExitWritesOutTheLinesAFailedWriteLeftBehind) {
  auto form = MakeForm();
  Start(*form, "2", "3");
  std::string written;
  bool failing = true;
  form->Log().UseOutput(std::make_unique<SyncLogWriter>(std::make_unique<DiskFullWhileToldSink>(written, failing), "Srag.log"));
  ErrorBoxWatcher boxes;
  form->Timer1Timer();
  ASSERT_EQ(boxes.Texts().size(), 1u);
  // Makes sure that there are unwritten lines; without them the checks after closing would prove
  // nothing.
  ASSERT_GT(form->Log().PendingBytes(), 0u);
  failing = false;
  form->close();  // any way of closing the window
  EXPECT_FALSE(form->Log().IsOpen());
  ASSERT_FALSE(written.empty());
  // The output ends with a full line end, so the last line was not cut off.
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

TEST_F(FmMainTest, ALogThatCannotBePreparedIsReportedOnceAndTheWindowOpens) {
  // Declared before the form because the box opens while the form is being made.
  ErrorBoxWatcher boxes;
  const std::string path = dir.File("no-such-dir/Srag.log");
  auto form = MakeForm(path);
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr(path));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(StartControlsShown(*form));
  Start(*form, "2", "2");
  // Three ticks without a usable log must run on and open no further box.
  for (int k = 0; k < 3; ++k) form->Timer1Timer();
  EXPECT_EQ(boxes.Texts().size(), 1u);
  EXPECT_GE(form->Sim().TicksDone, 3u);
}

}  // namespace
