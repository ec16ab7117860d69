// Results that are never mixed, skipped or left half written: every finished
// table is checked against the directory's plan and its check file before it
// counts as done, the plan is claimed whole, and a resume clears what a
// killed run left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/Fixture.h"
#include "driver/StopRequest.h"
#include "sweep/SweepDir.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using virmal::testing::Slurp;

// Replaces the first `from` in the file `path` by `to`.
void Edit(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = Slurp(path.string());
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << path << ": " << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class Results : public testing::SweepDirTest {
 protected:
  std::vector<std::string> Args(const std::string& ticks, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--maps", "3x3,7x13", "--seeds", "1-4", "--ticks", ticks,
                                     "--out", Path("out"), "--jobs", "1", "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// A finished (or stopped) sweep, its directory spoilt as a careless user
// spoils one, then the same command of the plan now written: refused with
// exit 2, the folder as it was, never "nothing to run".
struct Mix {
  const char* name;
  std::vector<std::string> shard;  // of both sweeps
  bool stopped;                    // the first sweep stops after three runs
  void (*spoil)(const fs::path& out);
  const char* ticks;  // of the second sweep
  const char* problem;
};

class MixedResults : public Results, public ::testing::WithParamInterface<Mix> {};

TEST_P(MixedResults, AreRefusedAndLeftAsTheyAre) {
  const Mix& m = GetParam();
  SweepHooks stopper;
  stopper.runKept = [](uint64_t kept) {
    if (kept == 3) RequestStop(SIGINT);
  };
  const Outcome first = Sweep(Args("60", m.shard), m.stopped ? stopper : SweepHooks{});
  ASSERT_EQ(first.status, m.stopped ? 128 + SIGINT : 0) << first.err;
  m.spoil(dir_ / "out");
  const auto before = Files(Path("out"));
  const Outcome again = Sweep(Args(m.ticks, m.shard));
  EXPECT_EQ(again.status, 2) << again.err;
  EXPECT_NE(again.err.find(m.problem), std::string::npos) << again.err;
  EXPECT_EQ(Files(Path("out")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, MixedResults,
    ::testing::Values(
        Mix{"PlanEditedByHand", {}, false, [](const fs::path& out) { Edit(out / "plan.toml", "ticks = 60", "ticks = 59"); }, "59",
            "another plan"},
        Mix{"PlanDeleted", {}, false, [](const fs::path& out) { fs::remove(out / "plan.toml"); }, "59",
            "but no plan.toml"},
        Mix{"PlanDeletedBesideAShard", {"--shard", "1/2"}, false,
            [](const fs::path& out) { fs::remove(out / "plan.toml"); }, "59", "but no plan.toml"},
        Mix{"ShardRowRemoved", {"--shard", "1/2"}, false,
            [](const fs::path& out) { Edit(out / "runs-1-of-2.csv", "\n7,7,13,4,", "\n"); }, "60", "has changed"},
        Mix{"ValueChanged", {}, false, [](const fs::path& out) { Edit(out / "runs.csv", ",1,1,", ",1,2,"); }, "60", "has changed"},
        Mix{"CheckRemoved", {}, false, [](const fs::path& out) { fs::remove(out / "results.check"); }, "60",
            "has no"},
        Mix{"UnfinishedRunsOfAnotherPlan", {}, true,
            [](const fs::path& out) { Edit(out / "plan.toml", "ticks = 60", "ticks = 59"); }, "59", "another plan or shard"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Results, TheFirstPlanToClaimADirectoryKeepsIt) {
  Plan a, b;
  std::string error;
  ASSERT_TRUE(ParseMaps("3x3", a.maps, error) && ParseSeeds("1-4", a.seeds, error));
  b = a;
  b.tickCap = a.tickCap - 1;
  const std::string dir = Path("new/out");
  // Both looked before either wrote: the second to write must still find the first's plan.
  ASSERT_TRUE(CheckSweepDir(dir, PlanToml(b), error)) << error;
  ASSERT_TRUE(PrepareSweepDir(dir, PlanToml(a), error)) << error;
  EXPECT_FALSE(PrepareSweepDir(dir, PlanToml(b), error));
  EXPECT_NE(error.find("another plan"), std::string::npos) << error;
  EXPECT_EQ(Slurp(Path("new/out/plan.toml")), PlanToml(a));
  EXPECT_TRUE(PrepareSweepDir(dir, PlanToml(a), error)) << "the same plan goes on: " << error;
}

TEST_F(Results, TwoPlansStartedTogetherInOneNewDirectoryNeverMix) {
  const std::string common = " --maps 3x3,7x13 --seeds 1-20 --jobs 1 --quiet --out d 2>>err";
  const std::string sweep = "'" VIRMAL_BINARY "' sweep --ticks ";
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && { (" + sweep + "60" + common + "; echo $? > a) & (" + sweep +
                         "59" + common + "; echo $? > b) & wait; }")
                            .c_str()),
            0);
  const std::string a = Slurp(Path("a")), b = Slurp(Path("b"));
  EXPECT_EQ((std::vector<std::string>{std::min(a, b), std::max(a, b)}), (std::vector<std::string>{"0\n", "2\n"}))
      << Slurp(Path("err"));
  const std::string ticks = a == "0\n" ? "60" : "59";
  EXPECT_NE(Slurp(Path("d/plan.toml")).find("ticks = " + ticks + "\n"), std::string::npos);
  const auto rows = testing::ReadCsv(Path("d/runs.csv"));
  ASSERT_EQ(rows.size(), 41u);
  for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_EQ(rows[k][4], ticks) << "row " << k;
}

// Files a killed sweep left half written, and files that are not its own.
struct Left {
  const char* path;
  bool removed;
};

TEST_F(Results, AResumeRemovesWhatAKilledRunLeftHalfWritten) {
  SweepHooks stopper;
  stopper.runKept = [](uint64_t kept) {
    if (kept == 3) RequestStop(SIGINT);
  };
  const std::vector<std::string> more = {"--series", "--keep-logs", "--keep-dumps"};
  ASSERT_EQ(Sweep(Args("60", more), stopper).status, 128 + SIGINT);
  const Left left[] = {
      {"series.csv.tmp-4242-0", true},       {"runs.csv.tmp-4242-1", true},
      {"results.check.tmp-17-0", true},      {"plan.toml.tmp-99-3", true},
      {"summary.png.tmp-5-5", true},         {"dumps/run-3.dump.tmp", true},
      {"dumps/run-3.dump.tmp1", true},       {"dumps/run-5.dump.tmp-12-0", true},
      {"logs/run-4.log.tmp", true},          {"logs/run-6.log.tmp-8-2", true},
      // Not ours: a run the plan does not have, names of other schemes, a user's files.
      {"logs/run-99.log.tmp", false},        {"runs.csv.tmp-x", false},
      {"mine.tmp-1-1", false},               {"dumps/notes.txt", false},
      {"runs-0-of-2.csv.tmp-3-3", false},
  };
  for (const Left& l : left) std::ofstream(Path(std::string("out/") + l.path)) << "left";
  ASSERT_EQ(Sweep(Args("60", more)).status, 0);
  for (const Left& l : left) EXPECT_EQ(fs::exists(Path(std::string("out/") + l.path)), !l.removed) << l.path;
}

// A summary line that a full disk swallows is a failure, not a success.
struct FullOut {
  const char* name;
  std::vector<std::string> before;  // run first, quietly
  std::string command;
};

class SummaryOnAFullDisk : public Results, public ::testing::WithParamInterface<FullOut> {};

TEST_P(SummaryOnAFullDisk, ExitsOne) {
  for (const std::string& first : GetParam().before) {
    ASSERT_EQ(Program(first + " --quiet").status, 0) << first;
  }
  const Outcome run = Program(GetParam().command + " > /dev/full");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("cannot write the summary line"), std::string::npos) << run.err;
}

const std::string kSmall = "sweep --maps 3x3 --seeds 1-3 --ticks 30 --jobs 1 --out d";

INSTANTIATE_TEST_SUITE_P(
    Lines, SummaryOnAFullDisk,
    ::testing::Values(FullOut{"Sweep", {}, kSmall}, FullOut{"NothingToRun", {kSmall}, kSmall},
                      FullOut{"Merge", {kSmall + " --shard 0/2", kSmall + " --shard 1/2"}, "sweep merge d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virmal::sweep
