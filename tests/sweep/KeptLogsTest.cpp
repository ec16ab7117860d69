// A run's row holds what its own log holds: with --keep-logs the written
// logs are counted line by line, and the logs and dumps are those of the
// same runs made headless one by one.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/Fixture.h"
#include "sweep/LogOracle.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using testing::ReadCsv;
using virmal::testing::Slurp;

class KeptLogs : public testing::SweepDirTest {};

TEST_F(KeptLogs, EveryRowCountsTheLinesOfItsLog) {
  // Small maps to their end, a capped one, and a 1 x 1 map that ends at once;
  // the bigger map after the smaller ones reuses a job's world.
  const testing::Outcome run = Sweep({"--maps", "3x3,1x1,20x30,7x1", "--seeds", "1-3,777", "--ticks", "150", "--out",
                                      Path("out"), "--keep-logs", "--keep-dumps", "--jobs", "1", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = ReadCsv(Path("out/runs.csv"));
  ASSERT_EQ(rows.size(), 17u);
  uint64_t sieges = 0, revolts = 0, fieldBattles = 0, falls = 0;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto& row = rows[k];
    const std::string log = Slurp(Path("out/logs/run-" + row[0] + ".log"));
    ASSERT_FALSE(log.empty()) << row[0];
    const testing::LineCounts c = testing::CountLogLines(log);
    const std::vector<uint64_t> expected = {c.occupations, c.sieges, c.fieldBattles, c.victories, c.siegesHeld,
                                            c.battlesLost, c.falls,  c.revolts,      c.leaderChanges, c.lines,
                                            c.bytes};
    for (std::size_t col = 0; col < expected.size(); ++col)
      EXPECT_EQ(row[11 + col], std::to_string(expected[col])) << "run " << row[0] << " column " << 11 + col;
    sieges += c.sieges;
    revolts += c.revolts;
    fieldBattles += c.fieldBattles;
    falls += c.falls;
  }
  EXPECT_GT(sieges, 0u);
  EXPECT_GT(revolts, 0u);
  EXPECT_GT(fieldBattles, 0u);
  EXPECT_GT(falls, 0u);
  EXPECT_TRUE(fs::is_empty(Path("out/logs")) == false);
  for (const auto& entry : fs::directory_iterator(Path("out/logs")))
    EXPECT_EQ(entry.path().extension(), ".log") << "no temporary file is left";
}

TEST_F(KeptLogs, LogsAndDumpsAreThoseOfHeadlessRuns) {
  const testing::Outcome run = Sweep({"--maps", "3x3,20x30", "--seeds", "6,777", "--ticks", "60", "--out", Path("out"),
                                      "--keep-logs", "--keep-dumps", "--jobs", "1", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = ReadCsv(Path("out/runs.csv"));
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const auto& row = rows[k];
    const testing::Outcome headless = Program("--headless --rows " + row[1] + " --cols " + row[2] + " --seed " +
                                              row[3] + " --ticks 60 --log h.log --dump h.dump --quiet");
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_TRUE(Slurp(Path("h.log")) == Slurp(Path("out/logs/run-" + row[0] + ".log"))) << "log of run " << row[0];
    EXPECT_TRUE(Slurp(Path("h.dump")) == Slurp(Path("out/dumps/run-" + row[0] + ".dump"))) << "dump of run " << row[0];
    // The summary line of the headless run agrees with the row.
    EXPECT_NE(headless.out.find("ticks " + row[5] + " over " + (row[6] == "1" ? "yes" : "no") + " seed " + row[3] +
                                " states " + row[7] + " biggest " + row[10] + " size " + row[8]),
              std::string::npos)
        << headless.out;
  }
}

TEST_F(KeptLogs, RowsAreTheSameWithAndWithoutLogs) {
  ASSERT_EQ(Sweep({"--maps", "7x13", "--seeds", "1-4", "--out", Path("a"), "--keep-logs", "--jobs", "1", "--quiet",
                   "--series"})
                .status,
            0);
  ASSERT_EQ(Sweep({"--maps", "7x13", "--seeds", "1-4", "--out", Path("b"), "--jobs", "1", "--quiet", "--series"}).status,
            0);
  EXPECT_EQ(Slurp(Path("a/runs.csv")), Slurp(Path("b/runs.csv")));
  EXPECT_EQ(Slurp(Path("a/series.csv")), Slurp(Path("b/series.csv")));
}

}  // namespace
}  // namespace virmal::sweep
