// The chart, drawn by the Qt module: a merge of shards draws the bytes of
// one machine. One job only: Qt's own drawing threads are not instrumented
// for the thread sanitizer, which runs the threaded tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "support/Fixture.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using virmal::testing::Slurp;

class SweepChart : public testing::SweepDirTest {
 protected:
  void SetUp() override {
    if (!VIRMAL_WITH_WINDOW) GTEST_SKIP() << "a build without the window has no module to draw charts";
    SweepDirTest::SetUp();
  }
};

TEST_F(SweepChart, ChartOfAMergeIsTheChartOfOneMachine) {
  const std::string plan = "--maps 7x13,20x30 --seeds 1-30 --ticks 500 --series --quiet --jobs 1";
  const testing::Outcome whole = Program("sweep " + plan + " --out whole");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string png = Slurp(Path("whole/summary.png"));
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  for (int k = 0; k < 3; ++k) {
    const testing::Outcome shard = Program("sweep " + plan + " --out sharded --shard " + std::to_string(k) + "/3");
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  EXPECT_FALSE(fs::exists(Path("sharded/summary.png"))) << "a shard draws no chart";
  const testing::Outcome merged = Program("sweep merge sharded --quiet");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_TRUE(Slurp(Path("sharded/summary.png")) == png);
  EXPECT_TRUE(Slurp(Path("sharded/runs.csv")) == Slurp(Path("whole/runs.csv")));
  // Deleted, the chart comes back from the files when the sweep is run again.
  fs::remove(Path("whole/summary.png"));
  ASSERT_EQ(Program("sweep " + plan + " --out whole").status, 0);
  EXPECT_TRUE(Slurp(Path("whole/summary.png")) == png);
}

TEST_F(SweepChart, WithoutTheModuleTheTablesStayAndTheFailureIsNamed) {
  fs::create_directories(Path("lone"));
  fs::copy_file(VIRMAL_BINARY, Path("lone/virmal"));
  const std::string command = "cd '" + dir_.string() + "' && lone/virmal sweep --maps 3x3 --seeds 1-4 --jobs 1 --out out";
  const int status = std::system((command + " > out.txt 2> err.txt").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(Slurp(Path("err.txt")).find("needs the Qt module"), std::string::npos) << Slurp(Path("err.txt"));
  EXPECT_TRUE(fs::exists(Path("out/runs.csv")));
  EXPECT_FALSE(fs::exists(Path("out/summary.png")));
  EXPECT_EQ(std::system(("cd '" + dir_.string() + "' && lone/virmal sweep --maps 3x3 --seeds 1-4 --jobs 1 --out out2 --no-chart --quiet").c_str()), 0);
}

}  // namespace
}  // namespace virmal::sweep
