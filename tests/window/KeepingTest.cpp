// What a run leaves behind from the window: the picture and the world saved
// with Ctrl+S and Ctrl+D, a saved world continued with --load, the chart's
// PNG, and files that are never overwritten nor left half written.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "world/Tally.h"
#include "render/PictureCanvas.h"
#include "shell/Headless.h"
#include "window/ChartWindow.h"
#include "window/Main.h"
#include "window/SaveBeside.h"
#include "window/WindowTestSupport.h"
#include "world/Dump.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;
using wintest::ErrorBoxWatcher;
using wintest::Slurp;
using wintest::TempDir;
using ::testing::HasSubstr;

// The window and the headless runs it is compared with both start from this seed, so their files
// can match byte for byte. It also goes into the names of saved files, as in
// virmal-seed31337-tick7.dump.
constexpr uint32_t kSeed = 31337;

// Most tests here follow one path: MakeForm opens a window whose log and saves go into dir, Press
// and StartAndStep drive it by keys as a user would, and Headless runs the same world to the same
// tick without a window. The files of the two are then compared. The headless files go into dir as
// well, so they need names of their own, and a test that lists saves by extension has to do so
// before Headless writes a dump or picture there.
class KeepingTest : public ::testing::Test {
 protected:
  std::unique_ptr<TFmMain> MakeForm(std::optional<SavedWorld> load = {}) {
    FormSettings settings;
    // A loaded world leaves the seed unset. Its saves are then named by the tick it was loaded at,
    // as in virmal-load9-tick15.
    if (!load) settings.seed = kSeed;
    settings.load = std::move(load);
    settings.logPath = dir.File("Srag.log");
    settings.saveDir = dir.Path().string();
    auto form = std::make_unique<TFmMain>(settings);
    form->show();
    return form;
  }
  static void Press(TFmMain& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The key goes to the widget that has the focus, as from a real keyboard, so a size field may
    // see it before the form does.
    QWidget* target = QApplication::focusWidget();
    // With no focus at all, or with the focus in another window such as the chart, the form itself
    // gets the key.
    if (!target || target->window() != &form) target = &form;
    QTest::keyClick(target, key, modifiers);
  }
  // Старт, Space, then the right arrow `steps` times: a paused run at a known tick.
  void StartAndStep(TFmMain& form, const char* rows, const char* cols, int steps) {
    wintest::TypeInto(*form.Edit1, QString::fromUtf8(rows));
    wintest::TypeInto(*form.Edit2, QString::fromUtf8(cols));
    // Return in the columns field starts the run, so both sizes have to be typed before it.
    QTest::keyClick(form.Edit2, Qt::Key_Return);
    // Pausing at once leaves the ticks to the arrow key alone. Tests that expect an exact tick,
    // such as 2 after one step here and one more later, depend on it.
    Press(form, Qt::Key_Space);
    for (int k = 0; k < steps; ++k) Press(form, Qt::Key_Right);
  }
  // The options come by value, so a caller can keep its own copy and change it for the next run.
  // The summary printed by the run is returned, and the chart test reads its numbers from it.
  std::string Headless(Options options) {
    options.headless = true;
    options.quiet = true;
    PngPicture png(options.pictureWidth, options.pictureHeight);
    std::ostringstream out, err;
    // The picture is handed over only when a PNG is asked for. A failed run is an EXPECT, because
    // gtest's ASSERT macros need a function that returns void; the caller goes on and its file
    // comparisons run all the same.
    EXPECT_EQ(RunHeadless(options, options.png ? &png : nullptr, out, err), 0) << err.str();
    return out.str();
  }
  std::vector<std::string> Saved(const char* ext) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      if (entry.path().extension() == ext) names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted to let tests give an
    // exact list. '-' sorts before '.', which puts "x-2.dump" ahead of "x.dump".
    std::sort(names.begin(), names.end());
    return names;
  }

  // gtest builds a new fixture for each test, so each starts with a directory of its own. The form
  // is a local of the test body and is destroyed before this member.
  TempDir dir;
};

TEST_F(KeepingTest, CtrlDAndCtrlSKeepTheWorldAndThePictureOfTheHeadlessRunOfThatTick) {
  auto form = MakeForm();
  StartAndStep(*form, "12", "17", 7);
  // The tick is read back from the simulation and given to the headless run below, so both stop at
  // the same point.
  const uint64_t tick = form->Sim().TicksDone;
  ASSERT_GE(tick, 7u);
  Press(*form, Qt::Key_D, Qt::ControlModifier);
  Press(*form, Qt::Key_S, Qt::ControlModifier);
  const std::string stem = "virmal-seed" + std::to_string(kSeed) + "-tick" + std::to_string(tick);
  // The lists are checked before the headless run adds its own .dump and .png to the same
  // directory.
  ASSERT_THAT(Saved(".dump"), ::testing::ElementsAre(stem + ".dump"));
  ASSERT_THAT(Saved(".png"), ::testing::ElementsAre(stem + ".png"));
  EXPECT_THAT(form->Note().toStdString(), HasSubstr(stem + ".png")) << "the overlay says what was written";
  // The log is read while the form is still open, so its lines must already be in the file and not
  // wait for the window to close.
  const std::string log = Slurp(dir.File("Srag.log"));

  Options options;
  options.rows = 12;
  options.cols = 17;
  options.seed = kSeed;
  options.ticks = tick;
  options.log = dir.File("headless.log");
  options.dump = dir.File("headless.dump");
  options.png = dir.File("headless.png");
  // The headless picture takes the size of the window's, since images of different sizes cannot be
  // equal.
  options.pictureWidth = form->Picture()->Width();
  options.pictureHeight = form->Picture()->Height();
  Headless(options);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files, as EXPECT_EQ
  // would.
  EXPECT_TRUE(Slurp(dir.File((stem + ".dump").c_str())) == Slurp(*options.dump));
  EXPECT_TRUE(log == Slurp(options.log)) << "the log differs from the headless run's";
  const QImage saved(QString::fromStdString(dir.File((stem + ".png").c_str())));
  const QImage headless(QString::fromStdString(*options.png));
  // Two images that failed to load are both null and compare equal, so the saved one must be known
  // to have loaded before the equality below means anything.
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), headless.size());
  EXPECT_TRUE(saved == headless);
}

TEST_F(KeepingTest, ALargeMapsLogWrittenByItsOwnThreadIsWholeAtEveryStepAndSave) {
  auto form = MakeForm();
  StartAndStep(*form, "50", "50", 0);  // 2,500 cities: the log has a thread of its own
  Options options;
  options.rows = 50;
  options.cols = 50;
  options.seed = kSeed;
  options.log = dir.File("headless.log");
  options.dump = dir.File("headless.dump");
  // For each tick the headless run starts again from the seed and goes to that tick, while the
  // window goes one step further in the same run. A log line still waiting in the writer's thread
  // after a step would show as a difference here.
  for (uint64_t tick = 1; tick <= 3; ++tick) {
    Press(*form, Qt::Key_Right);
    options.ticks = tick;
    Headless(options);
    EXPECT_TRUE(Slurp(dir.File("Srag.log")) == Slurp(options.log)) << "after step " << tick;
  }
  Press(*form, Qt::Key_D, Qt::ControlModifier);
  const std::string stem = "virmal-seed" + std::to_string(kSeed) + "-tick3";
  // The last pass of the loop left the dump of tick 3 in headless.dump, the tick the window was
  // saved at.
  EXPECT_TRUE(Slurp(dir.File((stem + ".dump").c_str())) == Slurp(*options.dump));
}

TEST_F(KeepingTest, SavingAgainAtTheSameTickWritesANewFileBesideAndLosesNothing) {
  auto form = MakeForm();
  StartAndStep(*form, "3", "3", 1);
  const std::string stem = "virmal-seed" + std::to_string(kSeed) + "-tick" + std::to_string(form->Sim().TicksDone);
  // A file of that name that is not ours: it stays as it is.
  { std::ofstream(dir.File((stem + ".dump").c_str())) << "mine"; }
  // The plain name is taken by the file above, so the first save goes to "-2" and the second,
  // finding that taken too, to "-3".
  Press(*form, Qt::Key_D, Qt::ControlModifier);
  Press(*form, Qt::Key_D, Qt::ControlModifier);
  EXPECT_THAT(Saved(".dump"), ::testing::ElementsAre(stem + "-2.dump", stem + "-3.dump", stem + ".dump"));
  EXPECT_EQ(Slurp(dir.File((stem + ".dump").c_str())), "mine");
  // The run is paused, so both saves hold the same tick and must be equal.
  EXPECT_EQ(Slurp(dir.File((stem + "-2.dump").c_str())), Slurp(dir.File((stem + "-3.dump").c_str())));
  EXPECT_THAT(form->Note().toStdString(), HasSubstr(stem + "-3.dump"));
  // No temporary file is left beside them.
  int files = 0;
  // Adds one for each name that begins with a dot.
  for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0);
}

TEST_F(KeepingTest, BeforeAStartThereIsNothingToSave) {
  auto form = MakeForm();
  // No run has started, so the shortcut has to get past the field that has the focus and still be
  // answered by the form.
  Press(*form, Qt::Key_S, Qt::ControlModifier);  // in the rows field
  Press(*form, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(Saved(".png").empty());
  EXPECT_TRUE(Saved(".dump").empty());
  EXPECT_THAT(form->Note().toStdString(), HasSubstr("Нечего сохранять"));
}

TEST_F(KeepingTest, ASaveThatFailsSaysWhyAndTheRunGoesOn) {
  FormSettings settings;
  settings.seed = kSeed;
  settings.logPath = dir.File("Srag.log");
  // The log keeps a directory that exists, so the run starts normally and only the two saves fail.
  settings.saveDir = dir.File("gone");  // the working directory was removed under the program
  TFmMain form(settings);
  form.show();
  StartAndStep(form, "2", "3", 1);
  // The watcher is set up before the keys are pressed, so it is there when their boxes open.
  ErrorBoxWatcher boxes;
  Press(form, Qt::Key_D, Qt::ControlModifier);
  Press(form, Qt::Key_S, Qt::ControlModifier);
  // This has to be an ASSERT, as the texts are indexed right after it.
  ASSERT_EQ(boxes.Texts().size(), 2u);
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr("Не удалось сохранить мир"));
  EXPECT_THAT(boxes.Texts()[0].toStdString(), HasSubstr("No such file or directory"));
  EXPECT_THAT(boxes.Texts()[1].toStdString(), HasSubstr("Не удалось сохранить картинку"));
  EXPECT_EQ(form.State(), TFmMain::Phase::Paused);
  // A further step shows that the run still works after both failures: one tick from StartAndStep
  // and one here make 2.
  Press(form, Qt::Key_Right);
  EXPECT_EQ(form.Sim().TicksDone, 2u);
}

// One case for WriteNewFile: the files already in the directory, and the bare name, without a
// path, that the new file should get.
struct NewFileRow {
  const char* name;
  std::vector<std::string> existing;
  const char* expected;
};

class WriteNewFileTest : public ::testing::TestWithParam<NewFileRow> {};

TEST_P(WriteNewFileTest, TakesTheFirstFreeNameAndNeverTouchesAnother) {
  const NewFileRow& row = GetParam();
  TempDir dir;
  // Each file holds its own name as its text, so the last loop of the test can tell if one was
  // overwritten. The stream is a temporary, closed at the end of the statement, so the bytes are
  // on disk before WriteNewFile looks.
  for (const std::string& name : row.existing) std::ofstream(dir.File(name.c_str())) << name;
  std::string written, error;
  ASSERT_TRUE(WriteNewFile(dir.Path().string(), "virmal-seed1-tick2", ".png", "bytes", written, error)) << error;
  EXPECT_EQ(written, dir.File(row.expected));
  EXPECT_EQ(Slurp(written), "bytes");
  for (const std::string& name : row.existing) EXPECT_EQ(Slurp(dir.File(name.c_str())), name);
}

// Numbering starts at 2 and the first gap is taken. In AGap the plain name and "-3" exist, and the
// new file becomes "-2", not "-4".
INSTANTIATE_TEST_SUITE_P(
    Names, WriteNewFileTest,
    ::testing::Values(NewFileRow{"Free", {}, "virmal-seed1-tick2.png"},
                      NewFileRow{"Taken", {"virmal-seed1-tick2.png"}, "virmal-seed1-tick2-2.png"},
                      NewFileRow{"TwoTaken", {"virmal-seed1-tick2.png", "virmal-seed1-tick2-2.png"},
                                 "virmal-seed1-tick2-3.png"},
                      NewFileRow{"AGap", {"virmal-seed1-tick2.png", "virmal-seed1-tick2-3.png"},
                                 "virmal-seed1-tick2-2.png"}),
    [](const ::testing::TestParamInfo<NewFileRow>& info) { return std::string(info.param.name); });

// The parameterised tests are registered under Names/WriteNewFileTest, so a plain TEST can use the
// bare suite name beside them.
TEST(WriteNewFileTest, AMissingDirectoryIsNamedInTheError) {
  TempDir dir;
  std::string written, error;
  EXPECT_FALSE(WriteNewFile(dir.File("missing"), "x", ".dump", "bytes", written, error));
  // The error gives the path with stem and extension joined, not just the directory that is
  // absent.
  EXPECT_THAT(error, HasSubstr("missing/x.dump"));
  EXPECT_THAT(error, HasSubstr("No such file or directory"));
}

TEST_F(KeepingTest, StartContinuesALoadedWorldAsAHeadlessLoadDoes) {
  // A headless run to tick 9 and its dump; the window loads the dump and runs 6 ticks more.
  Options first;
  // These options are the base of two later runs: one draws the same tick 9, the other goes
  // unbroken to tick 15.
  first.rows = 8;
  first.cols = 11;
  first.seed = kSeed;
  first.ticks = 9;
  first.log = dir.File("first.log");
  first.dump = dir.File("tick9.dump");
  Headless(first);
  SavedWorld saved;
  std::string error;
  ASSERT_TRUE(ReadSavedWorld(*first.dump, saved, error)) << error;
  auto form = MakeForm(saved);
  // The fields are filled from the world that was loaded, since nothing has been typed yet.
  EXPECT_EQ(form->Edit1->text(), "8");
  EXPECT_EQ(form->Edit2->text(), "11");
  EXPECT_TRUE(form->Edit1->isReadOnly() && form->Edit2->isReadOnly()) << "the size is the world's";
  EXPECT_FALSE(form->Edit1->isEnabled() || form->Edit2->isEnabled()) << "and shown so";
  EXPECT_TRUE(form->InfoLines().join(' ').contains(QString::fromUtf8("такт 9")));
  // The saved map is shown at once, as the headless run drew its last tick.
  {
    Options drawn = first;
    drawn.log = dir.File("drawn.log");
    // Without the reset the copied options would write tick9.dump a second time, and the rest of
    // the test still loads that file.
    drawn.dump.reset();
    drawn.png = dir.File("tick9.png");
    drawn.pictureWidth = form->Picture()->Width();
    drawn.pictureHeight = form->Picture()->Height();
    Headless(drawn);
    // QImage counts images of different formats as unequal, so both are brought to RGB32 and only
    // the colours are compared.
    EXPECT_EQ(form->Picture()->Image().convertToFormat(QImage::Format_RGB32),
              QImage(QString::fromStdString(*drawn.png)).convertToFormat(QImage::Format_RGB32));
  }
  // Typing another size changes nothing; Enter continues the saved world.
  QTest::keyClicks(form->Edit1, "25");
  EXPECT_EQ(form->Edit1->text(), "8");
  Press(*form, Qt::Key_Return);
  // Space switches between running and paused, so the run must be known to be going before it is
  // pressed.
  ASSERT_EQ(form->State(), TFmMain::Phase::Running);
  Press(*form, Qt::Key_Space);
  for (int k = 0; k < 6; ++k) Press(*form, Qt::Key_Right);
  EXPECT_EQ(form->Sim().TicksDone, 15u) << "the loaded world's ticks count on";
  Press(*form, Qt::Key_D, Qt::ControlModifier);

  Options rest;
  rest.load = *first.dump;
  // With a loaded world the ticks are counted from the load: 6 more after tick 9 end at 15, where
  // the window stands.
  rest.ticks = 6;
  rest.log = dir.File("rest.log");
  rest.dump = dir.File("rest.dump");
  Headless(rest);
  // Named by the tick it was loaded at, not by the generator's state, which is no seed.
  const std::string stem = "virmal-load9-tick15";
  EXPECT_TRUE(Slurp(dir.File((stem + ".dump").c_str())) == Slurp(*rest.dump));
  // Both logs begin at the load, so they are compared with each other and not with the log of the
  // unbroken run.
  EXPECT_TRUE(Slurp(dir.File("Srag.log")) == Slurp(rest.log));

  // And the whole run, unbroken, reaches the same world.
  Options whole = first;
  // The size and seed are still those of the first run, and 15 is its 9 ticks plus the 6 run after
  // loading. Equal dumps show that saving and loading lose nothing the later ticks depend on.
  whole.ticks = 15;
  whole.log = dir.File("whole.log");
  whole.dump = dir.File("whole.dump");
  Headless(whole);
  EXPECT_TRUE(Slurp(*whole.dump) == Slurp(*rest.dump));
}

TEST(ReadSavedWorldTest, NamesTheFileAndTheFault) {
  TempDir dir;
  SavedWorld saved;
  std::string error;
  EXPECT_FALSE(ReadSavedWorld(dir.File("none.dump"), saved, error));
  EXPECT_THAT(error, HasSubstr("none.dump"));
  EXPECT_THAT(error, HasSubstr("No such file or directory"));
  // A first line with nothing after it is refused, and the message must name the line as well as
  // the file.
  std::ofstream(dir.File("bad.dump")) << "tick 1 rng 2\n";
  EXPECT_FALSE(ReadSavedWorld(dir.File("bad.dump"), saved, error));
  EXPECT_THAT(error, HasSubstr("bad.dump"));
  EXPECT_THAT(error, HasSubstr("line 1"));
  // Neither failure may leave a world behind, so a caller cannot go on with one that was half
  // read.
  EXPECT_EQ(saved.world, nullptr);
}

TEST_F(KeepingTest, TheChartFollowsTheRunAndSavesItselfAsPngAndItsDataAsCsv) {
  auto form = MakeForm();
  StartAndStep(*form, "6", "7", 4);
  Press(*form, Qt::Key_G);
  ASSERT_NE(form->Chart(), nullptr);
  ASSERT_TRUE(form->Chart()->isVisible());
  // The chart is opened only after the fourth step and still shows 4 points, so the history is
  // kept from the start of the run, whether or not the chart is open.
  EXPECT_EQ(form->Chart()->PointsShown(), 4);
  Press(*form, Qt::Key_Right);
  EXPECT_EQ(form->Chart()->PointsShown(), 5) << "live";
  const auto& points = form->History().Points();
  // The size is asserted first because back() on an empty list is undefined.
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points.back().tick, 5u);
  EXPECT_EQ(points.back().states, TallyWorld(form->Sim()).states);
  EXPECT_EQ(points.back().leaderSize, TallyWorld(form->Sim()).leaderSize);
  std::string written, error;
  ASSERT_TRUE(form->Chart()->Save(written, error)) << error;
  EXPECT_EQ(written, dir.File(("virmal-seed" + std::to_string(kSeed) + "-tick5-chart.png").c_str()));
  EXPECT_FALSE(QImage(QString::fromStdString(written)).isNull());
  // Its data beside it: a row per tick, each as the headless run stopped at that tick sums it up.
  EXPECT_EQ(form->Chart()->SavedCsv(), dir.File(("virmal-seed" + std::to_string(kSeed) + "-tick5-chart.csv").c_str()));
  std::istringstream csv(Slurp(form->Chart()->SavedCsv()));
  std::string row;
  std::getline(csv, row);
  EXPECT_EQ(row, "tick,states,leader_size,leader_share");
  for (int tick = 1; tick <= 5; ++tick) {
    ASSERT_TRUE(std::getline(csv, row)) << "tick " << tick;
    Options headless;
    headless.rows = 6;
    headless.cols = 7;
    headless.seed = kSeed;
    headless.ticks = tick;
    headless.log = dir.File("chart.log");
    // The run is repeated for every tick, because a headless summary describes only the tick it
    // stopped at.
    std::istringstream summary(Headless(headless));
    std::string word, states, size;
    // Reads the summary word by word and keeps what follows "states" and "size". If either word
    // came twice, the last value would count.
    while (summary >> word) {
      if (word == "states") summary >> states;
      if (word == "size") summary >> size;
    }
    // The map is 6 x 7, so 42 cities. A leader of 21 would have a share of 0.5.
    const double share = std::stod(size) / 42;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d,%s,%s,", tick, states.c_str(), size.c_str());
    // The row is split after its last comma. "3,5,21,0.5" would give "3,5,21,", compared as text,
    // and 0.5, compared as a number because its digits may be written in more than one way.
    EXPECT_EQ(row.substr(0, row.rfind(',') + 1), expected);
    // Allows only a few units in the last place of a double, so the CSV must write the share with
    // nearly full precision.
    EXPECT_DOUBLE_EQ(std::stod(row.substr(row.rfind(',') + 1)), share);
  }
  EXPECT_FALSE(std::getline(csv, row)) << "to the tick shown";
  Press(*form, Qt::Key_G);
  EXPECT_FALSE(form->Chart()->isVisible()) << "G again closes it";
}

}  // namespace
