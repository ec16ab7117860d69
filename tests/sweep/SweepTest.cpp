// Whole sweeps in this process, one job: the table, the plan's directory,
// bad plans, resume, shards and merge.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "support/Fixture.h"
#include "driver/StopRequest.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::ReadCsv;
using virmal::testing::Slurp;

// Runs sweeps inside the test process by handing lists of flags to Sweep, then judges them by exit
// status, printed text and the files left behind. Plan builds the flags of a small sweep of 18
// runs, and the tests add shards, series or logs to it. A test compares directories byte for byte:
// a sharded, stopped or resumed sweep must leave the same results as one that ran straight
// through. Environment variables, the open file limit and the stop request belong to the whole
// process, so a test that changes the first two puts them back before going on.
class Sweeps : public testing::SweepDirTest {
 protected:
  // A small plan of two map sizes that run to their end and one that meets the cap.
  std::vector<std::string> Plan(const std::string& out, std::vector<std::string> more = {}) {
    // Three maps by six seeds give runs 0 to 17, the seeds changing fastest: run 8 is the third
    // seed of the second map, 7x13 seed 3. Row numbers, shard contents and journal text in the
    // tests below rest on this order, so a change of maps or seeds here breaks them.
    std::vector<std::string> args = {"--maps", "3x3,7x13,12x10", "--seeds", "1-6", "--ticks", "60",
                                     "--out", Path(out), "--jobs", "1", "--quiet"};
    // Added after the fixed flags. Tests that need the summary on stdout take "--quiet" out of the
    // returned list again.
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(Sweeps, ReproducesTheReferenceTable) {
  // The reference directory holds the command line beside the table it gave. The text is compared
  // with a literal because the flags are written out again in the call below; a reference made
  // with other flags fails here first and not as a puzzling difference of rows.
  const fs::path golden = fs::path(VIRMAL_GOLDEN_DIR) / "sweep-small";
  std::string args = Slurp((golden / "args").string());
  EXPECT_EQ(args, "sweep --maps 7x13,20x30 --seeds 1-12 --ticks 2000\n");
  const Outcome run = Sweep({"--maps", "7x13,20x30", "--seeds", "1-12", "--ticks", "2000", "--out", Path("small"),
                             "--jobs", "1", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto expected = ReadCsv((golden / "runs.csv").string());
  const auto actual = ReadCsv(Path("small/runs.csv"));
  ASSERT_EQ(actual.size(), expected.size());
  // Comparing parsed rows first names the row that differs; the comparison of bytes after it also
  // catches what parsing hides, such as line endings.
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(actual[k], expected[k]) << "row " << k;
  EXPECT_EQ(Slurp(Path("small/runs.csv")), Slurp((golden / "runs.csv").string())) << "and the same bytes";
}

TEST_F(Sweeps, WritesThePlanItRanAndNothingElseByDefault) {
  const Outcome run = Sweep(Plan("out"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "") << "--quiet";
  const auto files = Files(Path("out"));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  // The exact list, so a journal, log, series or chart left behind by a default sweep fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"plan.toml", "results.check", "runs.csv"}));
  // Both searches must meet at the same place: the three lines stand together, in this order, and
  // start where "maps" is first named. Text before them is allowed.
  EXPECT_EQ(files.at("plan.toml").find("maps = [\"3x3\", \"7x13\", \"12x10\"]\nseeds = [\"1-6\"]\nticks = 60\n"),
            files.at("plan.toml").find("maps"));
  const auto rows = ReadCsv(Path("out/runs.csv"));
  // One header and 18 runs, so row k holds run k - 1.
  ASSERT_EQ(rows.size(), 19u);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k][0], std::to_string(k - 1));
    // A run is over when one state is left, else it met the cap.
    EXPECT_EQ(rows[k][6] == "1", rows[k][7] == "1") << k;
    // Checked one way only: a run that met the cap has used all 60 ticks, but a run that finished
    // may also have done so on tick 60.
    if (rows[k][6] == "0") {
      EXPECT_EQ(rows[k][5], "60") << k;
    }
  }
  EXPECT_EQ(rows[1][1] + "x" + rows[1][2], "3x3");
  // Row 18 is run 17: 17 / 6 = 2 picks the third map and 17 % 6 = 5 the sixth seed.
  EXPECT_EQ(rows[18][1] + "x" + rows[18][2], "12x10");
  EXPECT_EQ(rows[18][3], "6");
}

TEST_F(Sweeps, PlanFromTomlIsThePlanOfTheFlags) {
  // The seeds are a plain string here, while the sweep writes them as a list. The plan.toml files
  // of both sweeps must still be equal, so what is written is the plan in one form and not a copy
  // of the input.
  std::ofstream(Path("plan.toml")) << "maps = [\"3x3\", \"7x13\", \"12x10\"]\nseeds = \"1-6\"\nticks = 60\n";
  const Outcome fromFile = Sweep({"--plan", Path("plan.toml"), "--out", Path("a"), "--jobs", "1", "--quiet"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  ASSERT_EQ(Sweep(Plan("b")).status, 0);
  EXPECT_EQ(Slurp(Path("a/runs.csv")), Slurp(Path("b/runs.csv")));
  EXPECT_EQ(Slurp(Path("a/plan.toml")), Slurp(Path("b/plan.toml")));
  // A resume may give the plan either way.
  fs::remove(Path("b/runs.csv"));
  // Directory b was made from flags and is taken up again from the file. With runs.csv gone the
  // sweep has to produce it anew, where it would otherwise find nothing to run.
  EXPECT_EQ(Sweep({"--plan", Path("plan.toml"), "--out", Path("b"), "--jobs", "1", "--quiet"}).status, 0);
  EXPECT_EQ(Slurp(Path("a/runs.csv")), Slurp(Path("b/runs.csv")));
}

// One command line that must be refused. OUT, KEPT and FILE in args are replaced when the test
// runs, since the test's directory is not known when the table is built.
struct BadPlan {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;  // OUT stands for the output directory
  // A part of the error line, enough to tell that the refusal came for this reason and not
  // another.
  const char* problem;
};

class BadPlans : public Sweeps, public ::testing::WithParamInterface<BadPlan> {};

TEST_P(BadPlans, ExitTwoWithOneLineAndTouchNothing) {
  // A directory that holds a sweep already, to be left as it is.
  ASSERT_EQ(Sweep(Plan("kept", {"--series"})).status, 0);
  // Names and contents, taken after the good sweep and compared after the bad one.
  const auto before = Files(Path("kept"));
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    // Two levels that do not exist, so the check on "new" also notices a parent directory made
    // before the plan was refused.
    if (a == "OUT") a = Path("new/deeper");
    if (a == "KEPT") a = Path("kept");
    if (a == "FILE") a = Path("kept/runs.csv");
  }
  const Outcome run = Sweep(args);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(GetParam().problem), std::string::npos) << run.err;
  // One newline in the whole of stderr: a usage text or a second message would fail.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.rfind("virmal sweep", 0), 0u) << run.err;
  EXPECT_FALSE(fs::exists(Path("new"))) << "nothing made";
  EXPECT_EQ(Files(Path("kept")), before) << "nothing changed";
}

// Limits are tried just past their edge: map side 201 over 200, shard 3/3 where shards count from
// 0 to 2, and 9223372036854775808, one more than a signed 64-bit count holds. 18446744073709551616
// would wrap to 0 in 64 bits. KEPT was made with --series, so SameDirWithoutSeries differs from it
// in that flag alone. FILE is the kept runs.csv, which serves both as a plan that is not TOML and
// as an output path that is not a directory.
INSTANTIATE_TEST_SUITE_P(
    Sweep, BadPlans,
    ::testing::Values(
        BadPlan{"EmptySeedRange", {"--maps", "3x3", "--seeds", "9-2", "--out", "OUT"}, "seed range 9-2 is empty"},
        BadPlan{"MapOfZero", {"--maps", "0x3", "--seeds", "1", "--out", "OUT"}, "outside 1x1 to 200x200"},
        BadPlan{"MapOf201", {"--maps", "3x201", "--seeds", "1", "--out", "OUT"}, "outside 1x1 to 200x200"},
        BadPlan{"NoMaps", {"--seeds", "1", "--out", "OUT"}, "no map"},
        BadPlan{"NoSeeds", {"--maps", "3x3", "--out", "OUT"}, "no seed"},
        BadPlan{"NoOut", {"--maps", "3x3", "--seeds", "1"}, "--out"},
        BadPlan{"ZeroTicks", {"--maps", "3x3", "--seeds", "1", "--ticks", "0", "--out", "OUT"}, "at least 1"},
        BadPlan{"ZeroJobs", {"--maps", "3x3", "--seeds", "1", "--jobs", "0", "--out", "OUT"}, "--jobs"},
        BadPlan{"ShardOutside", {"--maps", "3x3", "--seeds", "1", "--shard", "3/3", "--out", "OUT"}, "outside"},
        BadPlan{"ShardsDisagree",
                {"--maps", "3x3", "--seeds", "1", "--shard", "1/3", "--shards", "4", "--out", "OUT"},
                "disagree"},
        BadPlan{"UnknownFlag", {"--maps", "3x3", "--seeds", "1", "--bogus", "--out", "OUT"}, "--bogus"},
        BadPlan{"PlanAndMaps", {"--plan", "FILE", "--maps", "3x3", "--out", "OUT"}, "cannot be given with --plan"},
        BadPlan{"PlanNotToml", {"--plan", "FILE", "--out", "OUT"}, "line"},
        BadPlan{"UnwritableOut", {"--maps", "3x3", "--seeds", "1", "--out", "/proc/virmal/out"}, "cannot make"},
        BadPlan{"OutIsAFile", {"--maps", "3x3", "--seeds", "1", "--out", "FILE"}, "not a directory"},
        BadPlan{"AnotherPlansDir", {"--maps", "3x3", "--seeds", "1-5", "--out", "KEPT"}, "another plan"},
        BadPlan{"SameDirWithoutSeries",
                {"--maps", "3x3,7x13,12x10", "--seeds", "1-6", "--ticks", "60", "--out", "KEPT"},
                "another plan"},
        // Counts that do not fit, never wrapped; inputs read only up to what a plan can be.
        BadPlan{"TicksMinusOne", {"--maps", "3x3", "--seeds", "1", "--ticks", "-1", "--out", "OUT"}, "--ticks -1"},
        BadPlan{"TicksOfTwoTo63", {"--maps", "3x3", "--seeds", "1", "--ticks", "9223372036854775808", "--out", "OUT"},
                "from 1 to 9223372036854775807"},
        BadPlan{"TicksOfTwoTo64", {"--maps", "3x3", "--seeds", "1", "--ticks", "18446744073709551616", "--out", "OUT"},
                "--ticks"},
        BadPlan{"ShardsMinusOne", {"--maps", "3x3", "--seeds", "1", "--shards", "-1", "--out", "OUT"}, "--shards -1"},
        BadPlan{"PlanOfEndlessZeros", {"--plan", "/dev/zero", "--out", "OUT"}, "larger than"},
        BadPlan{"MergeOfAHundredBillionShards", {"merge", "KEPT", "--shards", "100000000000"},
                "shard 0/100000000000 is missing"},
        BadPlan{"MergeShardsMinusOne", {"merge", "KEPT", "--shards", "-1"}, "--shards -1"},
        BadPlan{"MergeWithoutPlan", {"merge", "OUT"}, "holds no sweep"},
        BadPlan{"MergeWithoutShards", {"merge", "KEPT"}, "holds no shard"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sweeps, ShardsFromTheSchedulersVariables) {
  ASSERT_EQ(::setenv("SLURM_ARRAY_TASK_ID", "1", 1), 0);
  Outcome run = Sweep(Plan("out", {"--shards", "3"}));
  ::unsetenv("SLURM_ARRAY_TASK_ID");
  // Checked after the variable is unset, since a failed ASSERT leaves the test at once and the
  // variable would stay set for later tests in this process.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(Path("out/runs-1-of-3.csv")));
  ASSERT_EQ(::setenv("JOB_COMPLETION_INDEX", "2", 1), 0);
  run = Sweep(Plan("out", {"--shards", "3"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(Path("out/runs-2-of-3.csv")));
  // With three shards the index runs from 0 to 2, so 3 is refused and the message names the
  // variable it came from.
  ASSERT_EQ(::setenv("JOB_COMPLETION_INDEX", "3", 1), 0);
  run = Sweep(Plan("out", {"--shards", "3"}));
  ::unsetenv("JOB_COMPLETION_INDEX");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("JOB_COMPLETION_INDEX=3"), std::string::npos) << run.err;
  // Neither variable is set now: --shards alone does not say which shard to run, and that is an
  // error, not a sweep of everything.
  run = Sweep(Plan("out", {"--shards", "3"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("SLURM_ARRAY_TASK_ID"), std::string::npos) << run.err;
}

TEST_F(Sweeps, ShardsMergeIntoTheFilesOfOneSweep) {
  ASSERT_EQ(Sweep(Plan("whole", {"--series"})).status, 0);
  for (int k = 0; k < 4; ++k) {
    // The shards share one directory, as they have the same plan; their files differ by the k-of-N
    // in the name.
    const Outcome shard = Sweep(Plan("sharded", {"--series", "--shard", std::to_string(k) + "/4"}));
    ASSERT_EQ(shard.status, 0) << shard.err;
  }
  // The plain name belongs to the whole sweep, so shards alone must not make it, even when the
  // last of them is done.
  EXPECT_FALSE(fs::exists(Path("sharded/runs.csv")));
  const Outcome merged = Sweep({"merge", Path("sharded"), "--quiet"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(Slurp(Path("sharded/runs.csv")), Slurp(Path("whole/runs.csv")));
  EXPECT_EQ(Slurp(Path("sharded/series.csv")), Slurp(Path("whole/series.csv")));

  // A shard whose file is there is skipped; once it is deleted it runs again.
  const std::string shard2 = Slurp(Path("sharded/runs-2-of-4.csv"));
  Outcome again = Sweep(Plan("sharded", {"--series", "--shard", "2/4"}));
  EXPECT_EQ(again.status, 0);
  // Removing the table alone is enough to make the shard run again, though its series file is
  // still there.
  fs::remove(Path("sharded/runs-2-of-4.csv"));
  again = Sweep(Plan("sharded", {"--series", "--shard", "2/4"}));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Slurp(Path("sharded/runs-2-of-4.csv")), shard2);
}

// One change made to a directory of three finished shards, and what merge must say about it.
struct Damage {
  const char* name;
  const char* file;    // in the sharded directory
  // An empty string means that the file is deleted. The leading newline in the other entries ties
  // the match to the start of a row.
  const char* from;    // replaced once
  const char* to;
  const char* problem;
};

class DamagedShards : public Sweeps, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedShards, AreRefusedByMerge) {
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Sweep(Plan("s", {"--series", "--shard", std::to_string(k) + "/3"})).status, 0);
  const Damage& d = GetParam();
  const std::string path = Path(std::string("s/") + d.file);
  if (std::string(d.from).empty()) {
    fs::remove(path);
  } else {
    std::string text = Slurp(path);
    const std::size_t at = text.find(d.from);
    // Without this, an entry that no longer matches the output would leave the shards whole and
    // the failure would seem to be merge's.
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string(d.from).size(), d.to);
    // The stream is a temporary and closes at the end of the statement, so the damaged text is on
    // disk before the directory is recorded.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // Recorded after the damage: a refused merge must neither write results nor touch the shards.
  const auto before = Files(Path("s"));
  const Outcome merged = Sweep({"merge", Path("s")});
  EXPECT_EQ(merged.status, 2);
  EXPECT_NE(merged.err.find(d.problem), std::string::npos) << merged.err;
  EXPECT_EQ(Files(Path("s")), before);
}

// Shard k of 3 holds the runs whose number leaves k when divided by 3, so shard 0 has 0, 3, 6 and
// so on, and 16 is the last of shard 1. Run 3 is map 3x3 with seed 4, as runs count from 0 and
// seeds from 1; that gives the row start 3,3,3,4 that WrongSeed changes. CutShort takes the number
// off run 16, which leaves its row a field short.
INSTANTIATE_TEST_SUITE_P(
    Merge, DamagedShards,
    ::testing::Values(Damage{"MissingShard", "runs-1-of-3.csv", "", "", "shard 1/3 is missing"},
                      Damage{"MissingSeries", "series-0-of-3.csv", "", "", "has no"},
                      Damage{"RunTwice", "runs-0-of-3.csv", "\n3,", "\n0,", "is not the row of run 3"},
                      Damage{"RunOfAnotherShard", "runs-2-of-3.csv", "\n2,", "\n3,", "is not the row of run 2"},
                      Damage{"WrongSeed", "runs-0-of-3.csv", "\n3,3,3,4,", "\n3,3,3,9,", "is not the row of run 3"},
                      Damage{"CutShort", "runs-1-of-3.csv", "\n16,", "\n", "line"},
                      Damage{"SeriesCut", "series-1-of-3.csv", "\n1,3,", "\n1,4,", "where run 1 tick 3"},
                      // Fields that place nothing in the plan, caught by the shard's check file.
                      Damage{"ChangedValue", "runs-0-of-3.csv", ",1,1,", ",1,11,", "has changed"},
                      Damage{"ChangedSeriesValue", "series-2-of-3.csv", "\n2,1,", "\n2,1,1", "has changed"},
                      Damage{"CheckMissing", "results-1-of-3.check", "", "", "has no"},
                      Damage{"CheckOfAnotherPlan", "results-1-of-3.check", "ticks=60", "ticks=61", "another plan"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sweeps, MergeFindsTheShardCountOrIsGivenIt) {
  for (int k = 0; k < 2; ++k) ASSERT_EQ(Sweep(Plan("s", {"--shard", std::to_string(k) + "/2"})).status, 0);
  // A lone shard of another split in the same directory. Merge cannot choose between 2 and 5 by
  // itself; told 5 it misses shard 1/5, and told 2 it must leave the stray shard out of the table.
  ASSERT_EQ(Sweep(Plan("s", {"--shard", "0/5"})).status, 0);
  Outcome merged = Sweep({"merge", Path("s")});
  EXPECT_EQ(merged.status, 2);
  EXPECT_NE(merged.err.find("give --shards N"), std::string::npos) << merged.err;
  merged = Sweep({"merge", Path("s"), "--shards", "5"});
  EXPECT_EQ(merged.status, 2);
  EXPECT_NE(merged.err.find("shard 1/5 is missing"), std::string::npos) << merged.err;
  merged = Sweep({"merge", Path("s"), "--shards", "2", "--quiet"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  ASSERT_EQ(Sweep(Plan("whole")).status, 0);
  EXPECT_EQ(Slurp(Path("s/runs.csv")), Slurp(Path("whole/runs.csv")));
}

// More shards than the process may hold files open (ulimit -n, here lowered
// to 40): merge reads them in turns, to the bytes of the whole sweep, each
// shard still checked against its check file.
TEST_F(Sweeps, MergesMoreShardsThanFilesMayBeOpen) {
  // Must stay above the limit of 40 set below, and not above the 80 runs of the plan, so that no
  // shard is empty.
  constexpr int kShards = 60;
  // 80 runs: the first 20 shards hold two, the others one.
  auto plan = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"--maps", "3x3,1x2", "--seeds", "1-40", "--ticks", "20", "--series",
                                     "--out", Path(out), "--jobs", "1", "--quiet", "--no-chart"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  ASSERT_EQ(Sweep(plan("whole", {})).status, 0);
  for (int k = 0; k < kShards; ++k)
    ASSERT_EQ(Sweep(plan("s", {"--shard", std::to_string(k) + "/" + std::to_string(kShards)})).status, 0);
  // Shard 47 lies past the 40 files that may be open, so reading the shards in order cannot reach
  // it without closing others first.
  std::string changed = Slurp(Path("s/series-47-of-60.csv"));
  // Lowers the limit for the merge alone and restores it before returning, so the test's own files
  // are not held to it. Only the soft limit changes; the hard one stays, which is why the process
  // may raise it again. EXPECT is used because ASSERT cannot stand in a function that returns a
  // value.
  const auto merge = [&] {
    rlimit saved{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 40;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const Outcome merged = Sweep({"merge", Path("s"), "--quiet", "--no-chart"});
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    return merged;
  };
  // A shard read in its turn is checked as the others: nothing is written.
  const std::string kept = changed;
  // Flips the lowest bit of one character near the end, as a 4 would become a 5. The file keeps
  // its length, so a check of size would not notice.
  changed[changed.size() - 3] ^= 1;
  std::ofstream(Path("s/series-47-of-60.csv"), std::ios::binary | std::ios::trunc) << changed;
  Outcome merged = merge();
  EXPECT_EQ(merged.status, 2);
  EXPECT_NE(merged.err.find("series-47-of-60.csv has changed"), std::string::npos) << merged.err;
  // The damage sits in a late shard, yet no result may exist: results appear only once the shards
  // have passed their checks.
  EXPECT_FALSE(fs::exists(Path("s/series.csv")));
  EXPECT_FALSE(fs::exists(Path("s/runs.csv")));
  std::ofstream(Path("s/series-47-of-60.csv"), std::ios::binary | std::ios::trunc) << kept;
  merged = merge();
  ASSERT_EQ(merged.status, 0) << merged.err;
  // Compared inside EXPECT_TRUE, so a mismatch does not print both files in full.
  EXPECT_TRUE(Slurp(Path("s/runs.csv")) == Slurp(Path("whole/runs.csv")));
  EXPECT_TRUE(Slurp(Path("s/series.csv")) == Slurp(Path("whole/series.csv")));
}

TEST_F(Sweeps, AFinishedSweepRunsNothingAgain) {
  ASSERT_EQ(Sweep(Plan("out")).status, 0);
  const auto before = Files(Path("out"));
  std::vector<std::string> args = Plan("out");
  // The message looked for below goes to stdout, which --quiet keeps empty.
  std::erase(args, "--quiet");
  const Outcome again = Sweep(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("nothing to run"), std::string::npos) << again.out;
  EXPECT_EQ(Files(Path("out")), before);
}

// Stopped as a signal would stop it after `kept` runs, then resumed.
TEST_F(Sweeps, ResumesAfterAStopToTheSameBytes) {
  ASSERT_EQ(Sweep(Plan("whole", {"--series"})).status, 0);
  SweepHooks stopper;
  // Called with the number of runs kept so far. The test for equality asks for the stop once, and
  // runs may still be added after it.
  stopper.runKept = [](uint64_t kept) {
    if (kept == 7) RequestStop(SIGINT);
  };
  const Outcome stopped = Sweep(Plan("out", {"--series", "--keep-logs"}), stopper);
  // The shell's convention for a program ended by a signal: 128 + 2 = 130 for SIGINT.
  EXPECT_EQ(stopped.status, 128 + SIGINT);
  for (const auto& entry : fs::directory_iterator(Path("out/logs")))
    EXPECT_EQ(entry.path().extension(), ".log") << "a stopped run leaves no part of its log";
  // The runs that ended while the stop was asked for are kept too.
  EXPECT_NE(stopped.err.find(" of 18 runs finished"), std::string::npos) << stopped.err;
  // "stopped with " is 13 characters long, so the number starts right after it, and stoull reads
  // up to the first character that is not a digit.
  const uint64_t kept = std::stoull(stopped.err.substr(stopped.err.find("stopped with ") + 13));
  EXPECT_GE(kept, 7u);
  // Fewer than 18, or nothing would be left for the resume to do.
  EXPECT_LT(kept, 18u);
  EXPECT_FALSE(fs::exists(Path("out/runs.csv")));
  EXPECT_FALSE(fs::exists(Path("out/series.csv")));
  ASSERT_TRUE(fs::exists(Path("out/finished.journal")));

  // Killed in the middle of writing the next record.
  std::ofstream(Path("out/finished.journal"), std::ios::app) << "run 8 120 4000 99\n8,7,13,3";
  std::vector<std::string> args = Plan("out", {"--series", "--keep-logs"});
  std::erase(args, "--quiet");
  // The test does not withdraw the stop itself, yet this sweep must run to its end: a stop asked
  // of one sweep must not carry over to the next.
  const Outcome resumed = Sweep(args);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  // The two counts add up to the plan: with 7 kept, "11 run now, 7 kept from before".
  EXPECT_NE(resumed.out.find(std::to_string(18 - kept) + " run now, " + std::to_string(kept) + " kept from before"),
            std::string::npos)
      << resumed.out;
  EXPECT_EQ(Slurp(Path("out/runs.csv")), Slurp(Path("whole/runs.csv")));
  EXPECT_EQ(Slurp(Path("out/series.csv")), Slurp(Path("whole/series.csv")));
  EXPECT_FALSE(fs::exists(Path("out/finished.journal"))) << "removed once the results are written";
}

TEST_F(Sweeps, AStoppedShardResumesToTheSameFile) {
  // Here "whole" is the same shard run without a stop, not the whole sweep. Shard 1/3 has six
  // runs, 1, 4, 7, 10, 13 and 16, so a stop after two leaves work to resume.
  ASSERT_EQ(Sweep(Plan("whole", {"--shard", "1/3"})).status, 0);
  SweepHooks stopper;
  stopper.runKept = [](uint64_t kept) {
    if (kept == 2) RequestStop(SIGTERM);
  };
  EXPECT_EQ(Sweep(Plan("out", {"--shard", "1/3"}), stopper).status, 128 + SIGTERM);
  // The journal carries the shard in its name, so shards in one directory do not mix their
  // records.
  ASSERT_TRUE(fs::exists(Path("out/finished-1-of-3.journal")));
  ASSERT_EQ(Sweep(Plan("out", {"--shard", "1/3"})).status, 0);
  EXPECT_EQ(Slurp(Path("out/runs-1-of-3.csv")), Slurp(Path("whole/runs-1-of-3.csv")));
}

// Four billion runs are never listed: the sweep takes them one after another.
TEST_F(Sweeps, AHugePlanStartsAtOnce) {
  SweepHooks stopper;
  stopper.runKept = [](uint64_t kept) {
    if (kept == 20) RequestStop(SIGINT);
  };
  const Outcome run = Sweep({"--maps", "1x1", "--seeds", "0-4294967295", "--ticks", "1", "--out", Path("huge"),
                             "--jobs", "1", "--quiet"},
                            stopper);
  EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  // Seeds 0 to 4294967295 make 2^32 runs, one more than 32 bits can hold; a narrower count would
  // show 0 here.
  EXPECT_NE(run.err.find(" of 4294967296 runs finished"), std::string::npos) << run.err;
}

TEST_F(Sweeps, SeriesAddsUpToTheRuns) {
  ASSERT_EQ(Sweep(Plan("out", {"--series"})).status, 0);
  const auto runs = ReadCsv(Path("out/runs.csv"));
  const auto series = ReadCsv(Path("out/series.csv"));
  // Columns of runs.csv and the series' columns that sum to them.
  const std::vector<std::pair<int, int>> sums = {{11, 6}, {12, 7},  {13, 8},  {14, 9},  {15, 10},
                                                 {16, 11}, {17, 12}, {18, 13}, {19, 14}, {20, 5}, {21, 15}};
  // The place in series.csv, past its header. It is not reset between runs, so the rows must
  // follow the order of runs.csv without gaps.
  std::size_t s = 1;
  for (std::size_t r = 1; r < runs.size(); ++r) {
    std::vector<uint64_t> total(sums.size());
    // Column 5 is the run's tick count, and so the number of rows the series must have for it.
    const uint64_t ticks = std::stoull(runs[r][5]);
    for (uint64_t t = 1; t <= ticks; ++t, ++s) {
      // Stops the test before a series that is too short is read past its end.
      ASSERT_LT(s, series.size());
      ASSERT_EQ(series[s][0], runs[r][0]);
      ASSERT_EQ(series[s][1], std::to_string(t));
      for (std::size_t k = 0; k < sums.size(); ++k) total[k] += std::stoull(series[s][sums[k].second]);
      // Columns 2 to 4 hold a state at each tick, not an amount to add, so only the last tick's
      // values are compared with the run.
      if (t == ticks) {
        EXPECT_EQ(series[s][2], runs[r][7]) << "states after the last tick";
        EXPECT_EQ(series[s][3], runs[r][8]);
        EXPECT_EQ(series[s][4], runs[r][9]);
      }
    }
    for (std::size_t k = 0; k < sums.size(); ++k)
      EXPECT_EQ(std::to_string(total[k]), runs[r][sums[k].first]) << "run " << runs[r][0] << " column " << sums[k].first;
  }
  // The loop has used up the file exactly: rows left over after the last run would leave s short
  // of the size.
  EXPECT_EQ(s, series.size());
}

}  // namespace
}  // namespace virmal::sweep
