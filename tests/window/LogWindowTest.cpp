// The log window's lines: split at CR LF, decoded from CP1251, the latest
// kept, filtered, and following the run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/Headless.h"
#include "window/ChartWindow.h"
#include "window/LogLines.h"
#include "window/LogWindow.h"
#include "window/Main.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;

std::string Lines(int from, int to) {
  std::string bytes;
  for (int k = from; k < to; ++k) bytes += "line " + std::to_string(k) + "\r\n";
  return bytes;
}

TEST(LogLinesTest, SplitsAtCrLfDecodesAndWaitsForAnUnfinishedLine) {
  LogLines lines;
  lines.Add("\xC2\xEE\xE9\xF1\xEA\xE0 ABCD\r\nsecond");  // "Войска ABCD" in CP1251
  // "second" has no line end yet, so it is held back and not counted.
  ASSERT_EQ(lines.Size(), 1u);
  EXPECT_EQ(lines.At(0), QString::fromUtf8("Войска ABCD"));
  lines.Add(" half\r");
  EXPECT_EQ(lines.Size(), 1u) << "a CR alone ends nothing yet";
  // The CR came with the previous piece and the LF with this one. The pair must still be seen as
  // one line end, as bytes may be cut at any point.
  lines.Add("\nthird\r\n");
  ASSERT_EQ(lines.Size(), 3u);
  // The text held back from the first call is joined to what the second one brought.
  EXPECT_EQ(lines.At(1), "second half");
  EXPECT_EQ(lines.At(2), "third");
  EXPECT_EQ(lines.First(), 0u);
  // First is the number of the oldest line held and End is one past the newest, so with nothing
  // dropped they run from 0 to 3.
  EXPECT_EQ(lines.End(), 3u);
}

TEST(LogLinesTest, KeepsOnlyTheLatestAndCountsEveryLine) {
  LogLines lines(5);
  lines.Add(Lines(0, 3));
  lines.Add(Lines(3, 9));
  ASSERT_EQ(lines.Size(), 5u);
  // Nine lines came and five are kept, so the oldest is number 9 - 5 = 4.
  EXPECT_EQ(lines.First(), 4u);
  EXPECT_EQ(lines.End(), 9u);
  EXPECT_EQ(lines.Numbered(4), "line 4");
  EXPECT_EQ(lines.At(4), "line 8");
  // Far more than are kept at once: only the last are decoded.
  lines.Add(Lines(9, 1000));
  EXPECT_EQ(lines.Size(), 5u);
  EXPECT_EQ(lines.First(), 995u);
  EXPECT_EQ(lines.At(0), "line 995");
  lines.Clear();
  EXPECT_EQ(lines.Size(), 0u);
  // After a clear the count goes on, so a number given out earlier does not come back for a
  // different line.
  lines.Add(Lines(1000, 1001));
  EXPECT_EQ(lines.First(), 1000u) << "numbers go on after a clear";
}

TEST(LogTapTest, KeepsNothingWhileOffAndOnlyWholeLinesOfTheLatestBytes) {
  LogTap tap(40);
  tap.Append("dropped\r\n");
  EXPECT_EQ(tap.Take(), "") << "off";
  tap.SetOn(true);
  tap.Append("one\r\n");
  tap.Append("two\r\n");
  EXPECT_EQ(tap.Take(), "one\r\ntwo\r\n");
  // Take empties the tap, so the same bytes are not handed out twice.
  EXPECT_EQ(tap.Take(), "");
  // More than it keeps: the front goes, and the line that lost its start with it.
  tap.Append(Lines(0, 10));
  const std::string kept = tap.Take();
  EXPECT_LE(kept.size(), 40u);
  EXPECT_EQ(kept, Lines(6, 10).substr(Lines(6, 10).size() - kept.size()));
  EXPECT_EQ(kept.rfind("line ", 0), 0u) << "from the start of a line";
  EXPECT_TRUE(tap.TakeDropped()) << "the window holds a gap";
  // Asking for the gap also clears it, so each gap is reported once.
  EXPECT_FALSE(tap.TakeDropped());
  tap.SetOn(false);
  tap.Append("x\r\n");
  EXPECT_EQ(tap.Take(), "");
}

TEST(LogWindowTest, ShowsTheLatestLinesFiltersThemAndFollowsTheRun) {
  LogWindow window(nullptr);
  window.show();
  window.Take(Lines(0, 500));
  ASSERT_EQ(window.Shown(), 500);
  EXPECT_EQ(window.ShownLine(499), "line 499");
  // The view lays out its new rows while events are processed. Before that the scroll bar may
  // still have its old range.
  QApplication::processEvents();
  const QScrollBar* bar = window.View()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum()) << "at the latest line";
  window.Take(Lines(500, 600));
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum()) << "following";

  window.FilterField()->setText("line 55");
  EXPECT_EQ(window.Shown(), 11);  // 55 and 550..559
  EXPECT_EQ(window.ShownLine(0), "line 55");
  window.Take(Lines(600, 1000));
  EXPECT_EQ(window.Shown(), 11) << "no new line holds it";
  window.Take("LINE 55 in capitals\r\n");
  EXPECT_EQ(window.Shown(), 12) << "case does not matter";
  window.FilterField()->clear();
  // The 1,000 numbered lines and the one in capitals. Lines that came while the filter was set
  // were held, not lost.
  EXPECT_EQ(window.Shown(), 1001);
  window.Reset();
  EXPECT_EQ(window.Shown(), 0);
}

TEST(LogWindowTest, ALineReadOutOfTheWayStaysInViewWhileTheRunGoesOn) {
  LogWindow window(nullptr);
  window.show();
  window.Take(Lines(0, 2000));
  QApplication::processEvents();
  // Row 100 of 2,000 is far from the end, so new lines must not pull the view down.
  window.View()->scrollTo(window.View()->model()->index(100, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  // The top row is read back from the view, as the scroll need not stop exactly at row 100.
  const int top = window.View()->indexAt(QPoint(1, 1)).row();
  ASSERT_GE(top, 0);
  const QString line = window.ShownLine(top);
  window.Take(Lines(2000, 2100));
  QApplication::processEvents();
  // The text is compared and not the row, as it is the line that has to stay in place.
  EXPECT_EQ(window.ShownLine(window.View()->indexAt(QPoint(1, 1)).row()), line);
}

TEST(LogWindowTest, FollowsTheNewestLinePastAFullHoldUntilScrolledUpAndAgainOnceBackAtTheEnd) {
  LogWindow window(nullptr);
  window.show();
  QScrollBar* bar = window.View()->verticalScrollBar();
  // Past the 100,000 lines it holds, the newest line stays in view.
  for (int k = 0; k < 3; ++k) {
    // Takes of 60,000 lines pass the hold on the second one, at 120,000. From then on old rows
    // leave at the top as new ones arrive at the bottom, and following must survive both.
    window.Take(Lines(k * 60000, (k + 1) * 60000));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum()) << "take " << k;
    // With an empty scroll range the value would equal the maximum whatever the window did.
    EXPECT_GT(bar->maximum(), 0);
  }
  ASSERT_EQ(window.Held(), 100000u);
  // Of 180,000 lines the last 100,000 are held, numbers 80000 to 179999.
  EXPECT_EQ(window.ShownLine(window.Shown() - 1), "line 179999");
  EXPECT_TRUE(window.Following());
  // The user scrolls up: the list stays where it was put.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  QApplication::processEvents();
  EXPECT_FALSE(window.Following());
  window.Take(Lines(180000, 181000));
  QApplication::processEvents();
  EXPECT_LT(bar->value(), bar->maximum());
  // And back at the end it follows again.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  // No events are processed between reaching the end and this take, so following has to resume at
  // once.
  window.Take(Lines(181000, 182000));
  QApplication::processEvents();
  EXPECT_TRUE(window.Following());
  EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace

namespace virmal::xvfbless {

// The output of a shell command, or "" when it fails.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  // Reads until fread returns 0 and appends by count, so zero bytes in the output are kept.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose gives the command's exit status. Output from a command that failed is thrown away, so
  // the caller gets no part of it.
  return ::pclose(pipe) == 0 ? out : std::string();
}

}  // namespace virmal::xvfbless

namespace {

namespace fs = std::filesystem;
using namespace virmal;

// Runs a form that writes its log to dir and compares the log window's rows with the lines of that
// file, both as decoded text.
class FormLogWindowTest : public ::testing::Test {
 protected:
  // Starts and pauses at once, so ticks are made only when a test presses the right arrow. Unlike
  // in the keeping tests, keys go straight to the form and not to the focused field.
  std::unique_ptr<TFmMain> PausedRun(const char* rows, const char* cols) {
    FormSettings settings;
    settings.seed = 808;
    settings.logPath = dir.File("Srag.log");
    settings.saveDir = dir.Path().string();
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    wintest::TypeInto(*form->Edit1, QString::fromUtf8(rows));
    wintest::TypeInto(*form->Edit2, QString::fromUtf8(cols));
    QTest::keyClick(form->Edit2, Qt::Key_Return);
    QTest::keyClick(form.get(), Qt::Key_Space);
    return form;
  }
  // Every line of the log file, decoded.
  std::vector<QString> FileLines() const {
    // The file is split and decoded by the window's own class, with a limit large enough that no
    // line is dropped.
    LogLines lines(1u << 30);
    lines.Add(wintest::Slurp(dir.File("Srag.log")));
    std::vector<QString> all;
    for (std::size_t k = 0; k < lines.Size(); ++k) all.push_back(lines.At(k));
    return all;
  }
  static std::vector<QString> Shown(const LogWindow& window) {
    std::vector<QString> shown;
    // Gives the rows that pass the current filter, which is all the lines held only while the
    // filter is empty.
    for (int row = 0; row < window.Shown(); ++row) shown.push_back(window.ShownLine(row));
    return shown;
  }
  wintest::TempDir dir;
};

// The two cases write the log in different ways: 6 x 9 is 54 cities and is written within the
// tick, 50 x 50 is 2,500 and goes through the thread.
struct FollowRow {
  const char* name;
  const char* rows;
  const char* cols;  // 2,500 cities or more: the log has a writer with a thread of its own
};

// The base fixture is already a testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class FormLogWindowFollowTest : public FormLogWindowTest, public ::testing::WithParamInterface<FollowRow> {};

TEST_P(FormLogWindowFollowTest, HoldsTheFilesLinesAndFollowsTheRunWithoutTouchingTheFile) {
  auto form = PausedRun(GetParam().rows, GetParam().cols);
  // Two ticks pass before the log window is opened, so it has to show lines written earlier and
  // then go on with new ones.
  for (int k = 0; k < 2; ++k) QTest::keyClick(form.get(), Qt::Key_Right);
  QTest::keyClick(form.get(), Qt::Key_L);
  ASSERT_NE(form->LogView(), nullptr);
  ASSERT_TRUE(form->LogView()->isVisible());
  EXPECT_EQ(Shown(*form->LogView()), FileLines()) << "the lines so far";
  EXPECT_GT(form->LogView()->Shown(), 0);
  for (int k = 0; k < 3; ++k) QTest::keyClick(form.get(), Qt::Key_Right);
  EXPECT_EQ(Shown(*form->LogView()), FileLines()) << "and those of every tick since";
  form->LogView()->FilterField()->setText(QString::fromUtf8("становится самым большим"));
  for (const QString& line : Shown(*form->LogView())) {
    EXPECT_TRUE(line.contains(QString::fromUtf8("становится самым большим"))) << line.toStdString();
  }
  // The loop above passes when no row is shown, so at least one match is required.
  EXPECT_GE(form->LogView()->Shown(), 1) << "the first tick names a leader";
}

INSTANTIATE_TEST_SUITE_P(Writers, FormLogWindowFollowTest,
                         ::testing::Values(FollowRow{"InTheTick", "6", "9"}, FollowRow{"OnItsOwnThread", "50", "50"}),
                         [](const ::testing::TestParamInfo<FollowRow>& info) { return std::string(info.param.name); });

TEST_F(FormLogWindowTest, ANewRunEmptiesItAndLClosesIt) {
  auto form = PausedRun("1", "1");
  QTest::keyClick(form.get(), Qt::Key_L);
  // The run is paused, so one step makes the only tick this map needs.
  QTest::keyClick(form.get(), Qt::Key_Right);  // over: one state on a 1 x 1 map
  ASSERT_EQ(form->State(), TFmMain::Phase::Over);
  EXPECT_EQ(form->LogView()->Shown(), 1);
  QTest::keyClick(form.get(), Qt::Key_N);
  // The rows go as soon as N is pressed, before another run is started.
  EXPECT_EQ(form->LogView()->Shown(), 0);
  QTest::keyClick(form.get(), Qt::Key_L);
  EXPECT_FALSE(form->LogView()->isVisible());
}

TEST_F(FormLogWindowTest, TheFilterTypesTextButNeverTakesTheWindowsKeys) {
  auto form = PausedRun("6", "9");
  QTest::keyClick(form.get(), Qt::Key_L);
  QLineEdit* filter = form->LogView()->FilterField();
  filter->setFocus();
  // Cyrillic letters and digits search (a Cyrillic letter on the key of a window's letter too).
  wintest::TypeInto(*filter, QString::fromUtf8("Войска12"));
  QTest::keyClick(filter, Qt::Key_0);
  EXPECT_EQ(filter->text(), QString::fromUtf8("Войска120")) << "digits, 0 too, are text there";
  // Space pauses there as everywhere, and the window's letters act.
  ASSERT_EQ(form->State(), TFmMain::Phase::Paused);
  QTest::keyClick(filter, Qt::Key_Space);
  EXPECT_EQ(form->State(), TFmMain::Phase::Running);
  QTest::keyClick(filter, Qt::Key_Space);
  EXPECT_EQ(form->State(), TFmMain::Phase::Paused);
  QTest::keyClick(filter, Qt::Key_V);
  EXPECT_TRUE(form->ClearView());
  QTest::keyClick(filter, Qt::Key_G);
  ASSERT_NE(form->Chart(), nullptr);
  EXPECT_TRUE(form->Chart()->isVisible());
  EXPECT_EQ(filter->text(), QString::fromUtf8("Войска120")) << "none of them typed";
  QTest::keyClick(filter, Qt::Key_Backspace);
  EXPECT_EQ(filter->text(), QString::fromUtf8("Войска12")) << "editing keys are the filter's";
  QTest::keyClick(filter, Qt::Key_L);
  EXPECT_FALSE(form->LogView()->isVisible()) << "L closes it from its own filter";
}

// LogTextForm carries only the text options. The settings have no field for compression, so that
// can come only from the .zst ending of the file name.
struct FormRow {
  const char* name;
  const char* file;  // "none": no log
  LogTextForm form;
};

class WindowLogFormTest : public FormLogWindowTest, public ::testing::WithParamInterface<FormRow> {};

// The window writes the log in the form asked for, byte for byte as headless does (zstd's frames
// aside: the text inside them); its log window shows the designed lines whatever the form.
TEST_P(WindowLogFormTest, TheWindowsLogTakesTheHeadlessFormsAndNoneWritesNoFile) {
  // The same world is logged up to three ways: by the window in the row's form, by a headless run
  // in the default form, and by a headless run in the row's form. The first and third are compared
  // as files, the window's rows with the second.
  const FormRow& row = GetParam();
  const bool none = std::string(row.file) == "none";
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());  // where "none" would be made, were it a file
  FormSettings settings;
  settings.seed = 808;
  settings.logPath = none ? "none" : dir.File(row.file);
  settings.noLog = none;
  settings.logForm = row.form;
  settings.saveDir = dir.Path().string();
  auto form = std::make_unique<TFmMain>(settings);
  form->show();
  // The log window is opened before the run starts, so it must catch the log from its first line.
  QTest::keyClick(form.get(), Qt::Key_L);
  wintest::TypeInto(*form->Edit1, "6");
  wintest::TypeInto(*form->Edit2, "9");
  QTest::keyClick(form->Edit2, Qt::Key_Return);
  QTest::keyClick(form.get(), Qt::Key_Space);
  for (int k = 0; k < 4; ++k) QTest::keyClick(form.get(), Qt::Key_Right);
  const uint64_t ticks = form->Sim().TicksDone;
  // The rows are copied out now, as the log window goes with the form below.
  const std::vector<QString> shown = Shown(*form->LogView());
  // Closing the log completes the file before it is read. That matters most for a compressed one,
  // which needs its end to unpack.
  form->CloseLog();
  form.reset();

  Options headless;
  headless.headless = true;
  headless.quiet = true;
  headless.rows = 6;
  headless.cols = 9;
  headless.seed = 808;
  headless.ticks = ticks;
  // No form is set here, so this file holds the designed lines the log window is expected to show
  // in every case but "none".
  headless.log = dir.File("designed.log");
  std::ostringstream out, err;
  ASSERT_EQ(RunHeadless(headless, nullptr, out, err), 0) << err.str();
  LogLines designed(1u << 30);
  designed.Add(wintest::Slurp(headless.log));
  if (none) {
    EXPECT_FALSE(fs::exists(dir.Path() / "none"));
    // With no log there must be no file under the default name either.
    EXPECT_FALSE(fs::exists(dir.Path() / "Srag.log"));
    EXPECT_TRUE(shown.empty());
  } else {
    // The prefix goes in front, so the name keeps its ending and a .zst case is compressed in the
    // headless run too.
    headless.log = dir.File((std::string("headless-") + row.file).c_str());
    headless.logUtf8 = row.form.utf8;
    headless.logLf = row.form.lf;
    headless.logTicks = row.form.ticks;
    ASSERT_EQ(RunHeadless(headless, nullptr, out, err), 0) << err.str();
    auto text = [](const std::string& path) {
      // Compressed files are compared by their unpacked text, because the same text may be divided
      // into frames differently.
      return path.ends_with(".zst") ? xvfbless::Output("zstd -dcq '" + path + "'") : wintest::Slurp(path);
    };
    const std::string windowText = text(settings.logPath), headlessText = text(headless.log);
    // Output gives "" on failure, so if both files failed to unpack the comparison below would
    // pass without this check.
    EXPECT_FALSE(windowText.empty());
    EXPECT_TRUE(windowText == headlessText) << "the window's log differs from headless:\n" << windowText.substr(0, 300) << "\n---\n" << headlessText.substr(0, 300);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(shown.size(), designed.Size());
    for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], designed.At(k)) << k;
  }
  fs::current_path(before);
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowLogFormTest,
                         ::testing::Values(FormRow{"Zstd", "run.log.zst", {}},
                                           FormRow{"Utf8LfTicks", "run.txt", {true, true, true}},
                                           FormRow{"ZstdUtf8", "run.txt.zst", {true, false, false}},
                                           FormRow{"None", "none", {}}),
                         [](const ::testing::TestParamInfo<FormRow>& info) { return std::string(info.param.name); });

TEST_F(FormLogWindowTest, AfterAFastRunPausedItHoldsTheFilesLastLinesWithoutAGap) {
  auto form = PausedRun("50", "50");
  QTest::keyClick(form.get(), Qt::Key_L);
  while (kPaces[form->Pace()] != 0) QTest::keyClick(form.get(), Qt::Key_Plus);
  // The run goes on at the pace whose entry in kPaces is 0, where the loop above stopped.
  QTest::keyClick(form.get(), Qt::Key_Space);
  // Waits up to 60 seconds for 40 ticks, and also stops waiting if the run ends by itself. The
  // state is checked after the pause, so a run that ended early fails there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->Sim().TicksDone >= 40 || form->State() != TFmMain::Phase::Running; },
                              60000));
  QTest::keyClick(form.get(), Qt::Key_Space);
  ASSERT_EQ(form->State(), TFmMain::Phase::Paused);
  // Both are read while paused, so the window and the file must each have caught up with the last
  // tick.
  const std::vector<QString> shown = Shown(*form->LogView()), file = FileLines();
  ASSERT_GT(shown.size(), 0u);
  // The window may hold fewer lines than the file but not more. This also keeps the iterator below
  // from going before the file's first line.
  ASSERT_LE(shown.size(), file.size());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), file.end() - static_cast<std::ptrdiff_t>(shown.size())))
      << "the window's lines are not the file's last ones";
}

}  // namespace
