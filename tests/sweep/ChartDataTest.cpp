// What the chart shows, from the result files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "sweep/ChartData.h"
#include "sweep/Rows.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;

// Writes small runs and series files to a temporary directory, reads them back through
// ReadChartData and compares the figures a chart would draw. Rows are made with the same
// AppendRunRow and AppendTickRow that the sweep offers, so header and columns follow Rows.h.
// SpreadOf is checked alone first, without files. The last test feeds input that has to be refused
// and looks for the reason in the error text.
TEST(ChartData, SpreadTakesNearestRanks) {
  std::vector<int64_t> v;
  // 101 values put each percentage on an exact index: 10 percent is index 10, value 110, and 75
  // percent is index 75, value 760.
  for (int64_t k = 1; k <= 101; ++k) v.push_back(k * 10);
  const Spread s = SpreadOf(v);
  EXPECT_EQ(s.min, 10);
  EXPECT_EQ(s.low, 110);
  EXPECT_EQ(s.q1, 260);
  EXPECT_EQ(s.median, 510);
  EXPECT_EQ(s.q3, 760);
  EXPECT_EQ(s.high, 910);
  EXPECT_EQ(s.max, 1010);
  EXPECT_EQ(SpreadOf({7}).median, 7);
  EXPECT_EQ(SpreadOf({}).max, 0);
}

class ChartFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("virmal-chart-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // The unnamed stream closes at the end of this statement, so the whole text is in the file
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path dir_;
};

// Two maps, three runs: run 1 ends after 2 ticks, the others after 3; a run
// that ended counts with its last states.
TEST_F(ChartFiles, OutcomesPerMapAndStatesAcrossSeeds) {
  auto row = [](uint64_t id, int rows, int cols, uint64_t ticks, int over, int states) {
    RunRow r;
    // The id serves as the seed too, and the last number is the tick cap of 3, which every run
    // must share for data.tickCap to be 3.
    r.planned = {id, rows, cols, static_cast<uint32_t>(id), 3};
    r.ticks = ticks;
    r.over = over;
    r.states = states;
    std::string line;
    AppendRunRow(r, line);
    return line;
  };
  auto tick = [](uint64_t id, uint64_t t, int states) {
    TickRow r;
    r.tick = t;
    r.states = states;
    std::string line;
    AppendTickRow(id, r, line);
    return line;
  };
  const std::string runs = Write("runs.csv", std::string(kRunsHeader) + row(0, 2, 2, 3, 0, 2) + row(1, 2, 2, 2, 1, 1) +
                                                 row(2, 3, 3, 3, 1, 1));
  const std::string series =
      Write("series.csv", std::string(kSeriesHeader) + tick(0, 1, 4) + tick(0, 2, 3) + tick(0, 3, 2) + tick(1, 1, 3) +
                              tick(1, 2, 1) + tick(2, 1, 9) + tick(2, 2, 5) + tick(2, 3, 1));
  ChartData data;
  std::string error;
  ASSERT_TRUE(ReadChartData(runs, series, data, error)) << error;
  EXPECT_EQ(data.runs, 3u);
  EXPECT_EQ(data.tickCap, 3u);
  ASSERT_EQ(data.outcomes.size(), 2u);
  EXPECT_EQ(data.outcomes[0].map, (MapSize{2, 2}));
  EXPECT_EQ(data.outcomes[0].runs, 2u);
  EXPECT_EQ(data.outcomes[0].atCap, 1u);
  // The ticks come back sorted: run 0 stands first in the file with 3, run 1 second with 2.
  EXPECT_EQ(data.outcomes[0].ticks, (std::vector<int64_t>{2, 3}));
  ASSERT_EQ(data.states.size(), 2u);
  const auto& first = data.states[0].points;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].tick, 1u);
  EXPECT_EQ(first[0].states.min, 3);
  EXPECT_EQ(first[0].states.max, 4);
  EXPECT_EQ(first[2].states.min, 1) << "run 1 ended with 1 state";
  EXPECT_EQ(first[2].states.max, 2);
  EXPECT_EQ(data.states[1].points[1].states.median, 5);

  // data still holds the curves of the first read, so an empty series path has to clear them.
  ASSERT_TRUE(ReadChartData(runs, "", data, error));
  EXPECT_TRUE(data.states.empty());
}

TEST_F(ChartFiles, FilesThatAreNotASweepsAreRefused) {
  ChartData data;
  std::string error;
  EXPECT_FALSE(ReadChartData(Write("a.csv", "a,b\n1,2\n"), "", data, error));
  EXPECT_NE(error.find("header"), std::string::npos) << error;
  EXPECT_FALSE(ReadChartData((dir_ / "missing.csv").string(), "", data, error));
  // One valid row for run 0. The series below names run 5, which these runs lack, on the line
  // after its header.
  const std::string runs = Write("runs.csv", std::string(kRunsHeader) + "0,2,2,1,3,3,0,2,0,,,0,0,0,0,0,0,0,0,0,0,0\n");
  EXPECT_FALSE(ReadChartData(runs, Write("s.csv", std::string(kSeriesHeader) + "5,1,3\n"), data, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace virmal::sweep
