// The dump: loading and writing again gives the same bytes; every broken file
// is refused with the line and the field, and the world is left as it was.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "support/Fixture.h"
#include "world/CorruptDumps.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal {
namespace {

using testing::Slurp;

namespace fs = std::filesystem;

// The parameter is a file name under VIRMAL_GOLDEN_DIR, so each golden becomes a test of its own.
class GoldenDump : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenDump, LoadThenDumpGivesTheSameBytes) {
  const std::string text = Slurp(fs::path(VIRMAL_GOLDEN_DIR) / GetParam());
  // Stops an empty golden before the parser sees it, so the failure gives the file's name and not
  // a complaint about syntax.
  ASSERT_FALSE(text.empty()) << GetParam();
  auto world = std::make_unique<World>();
  uint32_t rng = 0;
  std::string error;
  ASSERT_TRUE(ParseDump(text, *world, rng, error)) << error;
  // The generator state that ParseDump read goes back into FormatDump, as it is part of the text.
  // EXPECT_TRUE over == keeps a failure from printing two whole dumps, as EXPECT_EQ would.
  EXPECT_TRUE(FormatDump(*world, rng) == text);
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenDump,
                         ::testing::ValuesIn(testing::GoldenDumps()),
                         [](const auto& info) {
                           // Google Test takes only letters, digits and underscores here, and the
                           // names must be unique: a-1.txt becomes a_1_txt, so a golden called
                           // a_1.txt beside it would clash.
                           std::string name = info.param;
                           // The cast is needed because isalnum is undefined for negative values,
                           // which a plain char above 127 can be.
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(Dump, LoadsEveryFieldOfTheGoodFixture) {
  auto world = std::make_unique<World>();
  // Planted before the load, and unequal, so that a parser which reset the cell size or swapped
  // its sides shows up below.
  world->CellW = 9;
  world->CellH = 8;
  uint32_t rng = 0;
  std::string error;
  ASSERT_TRUE(ParseDump(testing::kGoodDump, *world, rng, error)) << error;
  EXPECT_EQ(world->N, 2);
  EXPECT_EQ(world->M, 3);
  EXPECT_EQ(world->TicksDone, 12u);
  // Above INT32_MAX (2147483647), so the state has to be read as an unsigned number.
  EXPECT_EQ(rng, 3000000000u);
  EXPECT_EQ(world->RevoltFlag, -1);
  EXPECT_EQ(world->BiggestName, StateName::From("\xc0\xc1\xc2\xc3"));
  EXPECT_TRUE(world->PrevBiggestName.Empty());
  // The cell size belongs to the window, not to the dump.
  EXPECT_EQ(world->CellW, 9);
  EXPECT_EQ(world->CellH, 8);
  const Gostvo& first = world->Gos[1][1];
  EXPECT_TRUE(first.IsCapital);
  EXPECT_EQ(first.Fortress, 2);
  EXPECT_EQ(first.Warriors, 10);
  EXPECT_EQ(first.Gold, -5);
  EXPECT_EQ(first.Food, 7);
  EXPECT_EQ(first.GoldRate, 20);
  EXPECT_EQ(first.FoodRate, 30);
  EXPECT_EQ(first.ColorR, 1);
  EXPECT_EQ(first.ColorG, 2);
  EXPECT_EQ(first.ColorB, 3);
  EXPECT_EQ(first.TaxRate, 40);
  EXPECT_EQ(first.Size, 3);
  // The far corner of the 2 by 3 map; rows and columns count from 1. It belongs to the capital at
  // 1,1 and so tests the other side of the IsCapital choice.
  const Gostvo& last = world->Gos[2][3];
  EXPECT_FALSE(last.IsCapital);
  EXPECT_EQ(last.CapRow, 1);
  EXPECT_EQ(last.CapCol, 1);
  // INT32_MIN has no positive twin in 32 bits: a reader that took 2147483648 first and negated it
  // afterwards would overflow.
  EXPECT_EQ(last.Gold, INT32_MIN);
  EXPECT_EQ(last.Food, INT32_MAX);
  EXPECT_EQ(FormatDump(*world, rng), testing::kGoodDump);
}

// The largest values a dump loads with: a tick the count can go on from, a
// fortress below the last level, names without control bytes.
TEST(Dump, ExtremesSurviveTheRoundTrip) {
  auto world = testing::MakeWorld(3, 2);
  world->TicksDone = INT64_MAX;
  world->RevoltFlag = -1;
  world->BiggestName = StateName::From("GHOST");
  world->PrevBiggestName = StateName::From("\xa6\xad\xb9\xff");
  Gostvo& g = world->Gos[3][2];
  g.Name = StateName{};
  g.IsCapital = false;
  g.CapRow = 1;
  g.CapCol = 2;
  g.Fortress = INT32_MAX - 1;
  g.Warriors = INT32_MIN;
  g.Gold = INT32_MIN;
  g.Food = INT32_MAX;
  g.GoldRate = 100;
  g.FoodRate = 1;
  g.ColorR = 255;
  g.TaxRate = 100;
  // Every city of the 3 by 2 map, 3 * 2 = 6.
  g.Size = 6;
  // The edges of the allowed byte ranges: 0x20 and 0x7e end the printable ASCII run, 0x7f is left
  // out, and 0x80 to 0xff starts again above it.
  world->Gos[1][1].Name = StateName::From("\x20\x7e\x80\xfe\xff");
  const std::string text = FormatDump(*world, UINT32_MAX);
  auto loaded = std::make_unique<World>();
  uint32_t rng = 0;
  std::string error;
  ASSERT_TRUE(ParseDump(text, *loaded, rng, error)) << error;
  EXPECT_EQ(rng, UINT32_MAX);
  EXPECT_EQ(loaded->TicksDone, static_cast<uint64_t>(INT64_MAX));
  EXPECT_EQ(loaded->Gos[3][2].Fortress, INT32_MAX - 1);
  EXPECT_EQ(loaded->Gos[3][2].Warriors, INT32_MIN);
  EXPECT_TRUE(loaded->Gos[3][2].Name.Empty());
  EXPECT_EQ(loaded->Gos[1][1].Name, world->Gos[1][1].Name);
  EXPECT_EQ(FormatDump(*loaded, rng), text);
}

// Spellings the row and column fields may take that name the same city.
TEST(Dump, ARowWrittenWithALeadingZeroIsTheSameRow) {
  using testing::corrupt::SetField;
  for (const std::string& text : {SetField(3, 0, "01"), SetField(4, 0, "001"), SetField(6, 0, "02")}) {
    auto loaded = std::make_unique<World>();
    uint32_t rng = 0;
    std::string error;
    ASSERT_TRUE(ParseDump(text, *loaded, rng, error)) << error;
    // The result is compared with kGoodDump and not with the text that was loaded: the zeros are
    // accepted on the way in but not written out again.
    EXPECT_EQ(FormatDump(*loaded, rng), testing::kGoodDump);
  }
}

TEST(Dump, GeneratedWorldOfEverySizeRoundTrips) {
  // One city, one row, one column and a full square of 40,000 cities. The seeds n * 1000 + m come
  // out as 1001, 1200, 200001 and 200200, so no two sizes share one.
  for (auto [n, m] : {std::pair{1, 1}, std::pair{1, 200}, std::pair{200, 1}, std::pair{200, 200}}) {
    auto world = std::make_unique<World>();
    world->N = n;
    world->M = m;
    Rng rng(static_cast<uint32_t>(n * 1000 + m));
    GenerateWorld(*world, rng);
    const std::string text = FormatDump(*world, rng.State());
    auto loaded = std::make_unique<World>();
    uint32_t state = 0;
    std::string error;
    ASSERT_TRUE(ParseDump(text, *loaded, state, error)) << n << "x" << m << ": " << error;
    EXPECT_EQ(loaded->N, n);
    EXPECT_EQ(loaded->M, m);
    EXPECT_TRUE(FormatDump(*loaded, state) == text) << n << "x" << m;
  }
}

// Plain CorruptDump means this fixture, so the row type needs its testing:: prefix. That prefix
// finds virmal::testing; Google Test's own namespace has to be written with the leading colons.
class CorruptDump : public ::testing::TestWithParam<testing::CorruptDump> {};


TEST_P(CorruptDump, IsRefusedNamingLineAndFieldAndChangesNothing) {
  const testing::CorruptDump& row = GetParam();
  auto world = testing::MakeWorld(2, 2);
  // Marks the world with values of its own, so that a half-finished load or a reset to defaults
  // would change the text taken as before.
  world->Gos[1][1].Gold = 4321;
  world->TicksDone = 99;
  const std::string before = FormatDump(*world, 777);
  uint32_t rng = 777;
  std::string error;
  EXPECT_FALSE(ParseDump(row.text, *world, rng, error));
  // A row may leave its line empty; then only the field is looked for in the message.
  if (!row.line.empty()) {
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix: a line named later in the message does not count.
    EXPECT_EQ(error.rfind(row.line, 0), 0u) << error;
  }
  EXPECT_NE(error.find(row.field), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(rng, 777u);
  EXPECT_EQ(world->N, 2);
  // Both texts are formatted with the same 777, so a difference can come only from the world; rng
  // is checked separately above.
  EXPECT_TRUE(FormatDump(*world, 777) == before);
}

// Labels go into the test names unchanged, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CorruptDump, ::testing::ValuesIn(testing::CorruptDumps()),
                         [](const auto& info) { return info.param.label; });

// Gives each test an empty directory, on which the file counts below depend. The process id keeps
// test programs running at the same time apart; tests within one process reuse the path one after
// another.
class DumpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("virmal-dump-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left after a crash.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DumpFiles, SaveWritesTheTextAndLeavesNoTemporary) {
  auto world = testing::MakeWorld(2, 2);
  const fs::path path = dir_ / "world.dump";
  // The stream is a temporary that closes at the end of the statement, so the old bytes are on
  // disk before SaveDump runs.
  std::ofstream(path) << "older content that is longer than nothing";
  std::string error;
  ASSERT_TRUE(SaveDump(path.string(), *world, 5, error)) << error;
  // Read with the tests' own Slurp first, so that a fault in ReadTextFile cannot be taken for one
  // in SaveDump.
  EXPECT_EQ(Slurp(path), FormatDump(*world, 5));
  std::string text;
  ASSERT_TRUE(ReadTextFile(path.string(), text, error)) << error;
  EXPECT_EQ(text, FormatDump(*world, 5));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(DumpFiles, SaveWritesThroughASymlinkInsteadOfReplacingIt) {
  auto world = testing::MakeWorld(1, 2);
  const fs::path real = dir_ / "real.dump";
  const fs::path link = dir_ / "link.dump";
  std::ofstream(real) << "old";
  fs::create_symlink(real, link);
  std::string error;
  ASSERT_TRUE(SaveDump(link.string(), *world, 9, error)) << error;
  // is_symlink looks at the link itself. Renaming a new file over link.dump would leave a regular
  // file there and real.dump with its old text.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(real), FormatDump(*world, 9));
}

TEST_F(DumpFiles, SaveNeverTouchesAFileWhoseNameItWouldBorrow) {
  // The new dump is written beside the old one under a name of its own; a
  // file already there (another output of the run, say) keeps its bytes.
  auto world = testing::MakeWorld(2, 2);
  const fs::path path = dir_ / "world.dump";
  // The name that a fixed .tmp suffix would give for world.dump.
  const fs::path taken = dir_ / "world.dump.tmp";
  std::ofstream(taken) << "the log of the run";
  std::string error;
  ASSERT_TRUE(SaveDump(path.string(), *world, 5, error)) << error;
  EXPECT_EQ(Slurp(path), FormatDump(*world, 5));
  EXPECT_EQ(Slurp(taken), "the log of the run");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  // world.dump, which this save created, and the log.
  EXPECT_EQ(files, 2);
}

TEST_F(DumpFiles, SaveThroughASymlinkReplacesTheFileItPointsAtWhole) {
  auto world = testing::MakeWorld(1, 3);
  const fs::path real = dir_ / "real.dump";
  const fs::path link = dir_ / "link.dump";
  const fs::path dangling = dir_ / "dangling.dump";
  std::ofstream(real) << "old";
  // Mode 640, set by hand so that the check below can tell whether the replacement took over the
  // old file's permissions or got those of a new file.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A relative target counts from the link's directory, not from the working directory, so
  // SaveDump has to join the two before writing.
  fs::create_symlink("real.dump", link);  // relative, as a user makes one
  // Points at a file that does not exist yet; saving through it must create made.dump and keep the
  // link.
  fs::create_symlink("made.dump", dangling);
  std::string error;
  ASSERT_TRUE(SaveDump(link.string(), *world, 9, error)) << error;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(real), FormatDump(*world, 9));
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveDump(dangling.string(), *world, 9, error)) << error;
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(Slurp(dir_ / "made.dump"), FormatDump(*world, 9));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  // real.dump, link.dump, dangling.dump and made.dump; the iterator counts a link as an entry of
  // its own.
  EXPECT_EQ(files, 4) << "a temporary was left behind";
}

TEST_F(DumpFiles, SaveAndReadFailuresNameTheFileAndTheReason) {
  auto world = testing::MakeWorld(1, 1);
  // The parent directories are absent too, so the save fails with ENOENT and may not create them
  // on the way.
  const std::string missing = (dir_ / "no" / "such" / "world.dump").string();
  std::string error;
  EXPECT_FALSE(SaveDump(missing, *world, 0, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
  std::string text;
  EXPECT_FALSE(ReadTextFile(missing, text, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  // Linux lets a directory be opened for reading and fails only at the read, so a successful open
  // is not enough to accept a path.
  EXPECT_FALSE(ReadTextFile(dir_.string(), text, error)) << "a directory is not a dump";
  // A file that is there, in a directory that takes no new file: the step that failed is named.
  if (std::filesystem::exists("/proc/version")) {
    // The match stops at .tmp- because the rest of the temporary name is not fixed here.
    EXPECT_FALSE(SaveDump("/proc/version", *world, 0, error));
    EXPECT_NE(error.find("dump /proc/version: cannot make its replacement /proc/version.tmp-"), std::string::npos)
        << error;
  }
}

}  // namespace
}  // namespace virmal
