// The journal of finished runs: what a resume keeps and what it runs again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/Fixture.h"
#include "sweep/Journal.h"
#include "sweep/Rows.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;

// Writes journals of finished runs to a temporary directory, closes them, damages or reopens them,
// and checks which runs survive. Every test goes through Open, which reads what is there, and then
// Append, Has, Read or Remove. The plan of two maps and five seeds gives ids 0 to 9. A journal has
// to be destroyed before the same path is opened again, which is why many tests put the first one
// in a block of its own.
class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("virmal-journal-" + std::to_string(::getpid()));
    // A directory left by an earlier process with the same id would bring its old journal into the
    // first Open.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(ParseMaps("3x3,4x5", plan_.maps, error));
    ASSERT_TRUE(ParseSeeds("1-5", plan_.seeds, error));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path() const { return (dir_ / "finished.journal").string(); }

  std::string Row(uint64_t id) const {
    RunRow row;
    row.planned = RunAt(plan_, id);
    // Makes rows differ by id, so a row read back under the wrong id shows: run 7 has 17 ticks.
    row.ticks = 10 + id;
    std::string line;
    AppendRunRow(row, line);
    return line;
  }
  // ASSERT_TRUE returns from this helper alone; the calling test goes on after a failed append.
  void Fill(Journal& journal, std::initializer_list<uint64_t> ids) {
    std::string error;
    for (uint64_t id : ids) ASSERT_TRUE(journal.Append(id, Row(id), "series of " + std::to_string(id) + "\n", error));
  }
  // Returns the result because ASSERT macros need a void function; callers wrap the call in
  // ASSERT_TRUE to stop there.
  bool Reopen(Journal& journal, const Shard& shard = {}) {
    bool busy = false;
    std::string error;
    const bool ok = journal.Open(Path(), plan_, shard, busy, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  fs::path dir_;
  Plan plan_;
};

TEST_F(JournalFile, KeepsTheFinishedRunsForTheNextOpen) {
  {
    Journal journal;
    ASSERT_TRUE(Reopen(journal));
    EXPECT_EQ(journal.Count(), 0u);
    // Out of order on purpose: runs finish in any order and are looked up by id.
    Fill(journal, {3, 0, 7});
  }
  Journal journal;
  ASSERT_TRUE(Reopen(journal));
  EXPECT_EQ(journal.Count(), 3u);
  EXPECT_TRUE(journal.Has(7));
  EXPECT_FALSE(journal.Has(1));
  std::string row, series, error;
  ASSERT_TRUE(journal.Read(7, row, series, error));
  EXPECT_EQ(row, Row(7));
  EXPECT_EQ(series, "series of 7\n");
}

// A kill in the middle of a write leaves the last record short, at any byte.
TEST_F(JournalFile, ARecordCutShortIsDroppedWithWhatFollows) {
  uint64_t whole = 0, full = 0;
  {
    Journal journal;
    ASSERT_TRUE(Reopen(journal));
    Fill(journal, {1, 2});
    // Taken while the journal is open, so Append must have passed its bytes to the file by the
    // time it returns.
    whole = fs::file_size(Path());
    Fill(journal, {5});
    full = fs::file_size(Path());
  }
  // Begins at whole, where nothing of run 5 is left, and stops one byte short of its full record.
  for (uint64_t size = whole; size < full; ++size) {
    fs::resize_file(Path(), size);
    Journal journal;
    ASSERT_TRUE(Reopen(journal));
    EXPECT_EQ(journal.Count(), 2u) << size;
    EXPECT_FALSE(journal.Has(5));
    EXPECT_EQ(fs::file_size(Path()), whole) << "the cut record is removed";
    std::string error;
    // Brings the file back to its full length. Without it the next resize_file would lengthen the
    // file with zeros instead of cutting a real record.
    ASSERT_TRUE(journal.Append(5, Row(5), "series of 5\n", error));
  }
  Journal journal;
  ASSERT_TRUE(Reopen(journal));
  EXPECT_EQ(journal.Count(), 3u);
}

TEST_F(JournalFile, AChangedByteEndsWhatIsRead) {
  {
    Journal journal;
    ASSERT_TRUE(Reopen(journal));
    Fill(journal, {1, 2, 3});
  }
  std::string bytes = virmal::testing::Slurp(Path());
  const std::size_t at = bytes.find("series of 2");
  ASSERT_NE(at, std::string::npos);
  // The length stays the same, so the change has to be found in the content. Run 3 is intact but
  // lies behind the bad record and is lost with it.
  bytes[at] = 'S';
  std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
  Journal journal;
  ASSERT_TRUE(Reopen(journal));
  EXPECT_TRUE(journal.Has(1));
  EXPECT_FALSE(journal.Has(2));
  EXPECT_FALSE(journal.Has(3));
}

// A journal of another plan (plan.toml edited by hand beside it) or of
// another shard holds runs that are not this sweep's to cut off: it is
// refused and kept as it is.
struct ForeignJournal {
  const char* name;
  uint64_t tickCap;  // of the plan that opens it again
  Shard shard;
};

class ForeignJournals : public JournalFile, public ::testing::WithParamInterface<ForeignJournal> {};

TEST_P(ForeignJournals, AreRefusedAndKept) {
  {
    Journal journal;
    ASSERT_TRUE(Reopen(journal));
    Fill(journal, {0, 2, 4});
  }
  const std::string before = virmal::testing::Slurp(Path());
  // Changed after the journal was written and closed, so the file still carries the first plan.
  plan_.tickCap = GetParam().tickCap;
  Journal journal;
  bool refused = false;
  std::string error;
  EXPECT_FALSE(journal.Open(Path(), plan_, GetParam().shard, refused, error));
  EXPECT_TRUE(refused) << "exit 2, as for a bad argument";
  EXPECT_NE(error.find("of another plan or shard"), std::string::npos) << error;
  EXPECT_EQ(virmal::testing::Slurp(Path()), before);
}

// Each case changes one thing. The runs written, 0, 2 and 4, would all fall to shard 0 of 2, so
// the second refusal rests on the shard itself and not on a run outside it.
INSTANTIATE_TEST_SUITE_P(Journals, ForeignJournals,
                         ::testing::Values(ForeignJournal{"AnotherPlan", 77, Shard{}},
                                           ForeignJournal{"AnotherShard", kDefaultTickCap, Shard{0, 2, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JournalFile, AHeaderCutShortByAKillIsStartedAfresh) {
  std::ofstream(Path(), std::ios::binary) << "virmal sweep jour";
  Journal journal;
  ASSERT_TRUE(Reopen(journal));
  EXPECT_EQ(journal.Count(), 0u);
  Fill(journal, {1});
}

TEST_F(JournalFile, OneProcessAtATime) {
  // Both journals live in this one process, so the refusal has to tell two opens apart, not just
  // two processes.
  Journal first;
  ASSERT_TRUE(Reopen(first));
  Journal second;
  bool busy = false;
  std::string error;
  EXPECT_FALSE(second.Open(Path(), plan_, {}, busy, error));
  EXPECT_TRUE(busy);
  EXPECT_NE(error.find("another sweep"), std::string::npos) << error;
}

TEST_F(JournalFile, RemoveDeletesTheFile) {
  Journal journal;
  ASSERT_TRUE(Reopen(journal));
  Fill(journal, {1});
  journal.Remove();
  EXPECT_FALSE(fs::exists(Path()));
}

}  // namespace
}  // namespace virmal::sweep
