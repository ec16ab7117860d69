// The shards' series read in turns by merge: whatever the number of files
// that may be open at once, every shard gives its lines in order, each once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "sweep/ShardStreams.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using Got = ShardStreams::Got;

constexpr uint64_t kFiles = 12;

// Line j of file k; files past the reader's chunk, so that a shard closed in
// the middle of its buffer must read on from the first byte not taken.
std::string LineOf(uint64_t k, uint64_t j) { return std::to_string(k) + "," + std::to_string(j) + ",abcdefghijklmnop"; }
uint64_t LinesOf(uint64_t k) { return 1500 + 37 * k; }

std::size_t OpenFiles() {
  std::size_t open = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 0;
  while (const dirent* entry = ::readdir(d)) open += entry->d_name[0] != '.';
  ::closedir(d);
  return open > 0 ? open - 1 : 0;  // less the listing's own
}

struct Budget {
  const char* label;
  std::size_t openAtMost;
  bool lowLimit;  // the process may open fewer than openAtMost: the reader gives some back
};

void PrintTo(const Budget& b, std::ostream* os) { *os << b.label; }

class ShardStreamsTest : public testing::SweepDirTest, public ::testing::WithParamInterface<Budget> {};

TEST_P(ShardStreamsTest, GiveEveryShardsLinesInOrderOnce) {
  std::vector<std::string> paths;
  for (uint64_t k = 0; k < kFiles; ++k) {
    paths.push_back(Path("series-" + std::to_string(k) + ".csv"));
    std::ofstream out(paths.back(), std::ios::binary);
    for (uint64_t j = 0; j < LinesOf(k); ++j) out << LineOf(k, j) << '\n';
  }
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (GetParam().lowLimit) {
    rlimit lowered = saved;
    lowered.rlim_cur = OpenFiles() + 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  {
    ShardStreams streams(paths, GetParam().openAtMost);
    std::vector<uint64_t> next(kFiles, 0);
    std::string line, error;
    // Turns as merge takes them: a few lines of each shard in order, round and round.
    for (bool more = true; more;) {
      more = false;
      for (uint64_t k = 0; k < kFiles; ++k) {
        for (int n = 0; n < 7 && next[k] < LinesOf(k); ++n, ++next[k]) {
          ASSERT_EQ(streams.Next(k, line, error), Got::kLine) << error;
          ASSERT_EQ(line, LineOf(k, next[k]));
        }
        more = more || next[k] < LinesOf(k);
      }
    }
    for (uint64_t k = 0; k < kFiles; ++k) EXPECT_EQ(streams.Next(k, line, error), Got::kEnd) << k << " " << error;
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

INSTANTIATE_TEST_SUITE_P(Budgets, ShardStreamsTest,
                         ::testing::Values(Budget{"OneAtATime", 1, false}, Budget{"Two", 2, false},
                                           Budget{"Five", 5, false}, Budget{"All", kFiles, false},
                                           Budget{"MoreThanMayBeOpen", SIZE_MAX, true}),
                         [](const auto& info) { return std::string(info.param.label); });

class ShardStreamsFiles : public testing::SweepDirTest {};

TEST_F(ShardStreamsFiles, TellACutLineAndAFileThatCannotBeRead) {
  std::ofstream(Path("cut.csv"), std::ios::binary) << "0,1,2\n0,2,3";
  ShardStreams streams({Path("cut.csv"), Path("missing.csv")}, 1);
  std::string line, error;
  EXPECT_EQ(streams.Next(0, line, error), Got::kLine);
  EXPECT_EQ(line, "0,1,2");
  EXPECT_EQ(streams.Next(1, line, error), Got::kFailed);
  EXPECT_EQ(error, "cannot read " + Path("missing.csv") + ": " + std::strerror(ENOENT));
  EXPECT_EQ(streams.Next(0, line, error), Got::kCut);
  EXPECT_EQ(line, "0,2,3");
  EXPECT_EQ(streams.Next(0, line, error), Got::kEnd);
}

}  // namespace
}  // namespace virmal::sweep
