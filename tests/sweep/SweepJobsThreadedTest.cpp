// Many runs at once: the same bytes for every number of jobs, and a resume
// with another number of jobs.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "support/Fixture.h"
#include "driver/StopRequest.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

namespace fs = std::filesystem;
using virmal::testing::Slurp;

class SweepJobs : public testing::SweepDirTest {
 protected:
  // Four maps with nine seeds each make 36 runs. Besides the output directory, the number of jobs
  // is all that differs between two calls.
  std::vector<std::string> Plan(const std::string& out, int jobs) {
    // Map sizes mixed, so that a job's world goes from large to small and back.
    return {"--maps", "20x30,3x3,12x10,1x1", "--seeds", "1-9", "--ticks", "80", "--out", Path(out), "--series",
            "--keep-dumps", "--jobs", std::to_string(jobs), "--quiet"};
  }
};

TEST_F(SweepJobs, EveryNumberOfJobsGivesTheSameBytes) {
  ASSERT_EQ(Sweep(Plan("one", 1)).status, 0);
  for (int jobs : {2, 4, 7}) {
    const std::string out = "jobs" + std::to_string(jobs);
    const testing::Outcome run = Sweep(Plan(out, jobs));
    ASSERT_EQ(run.status, 0) << run.err;
    // The keys are paths relative to each directory, so the differing directory names do not
    // matter, while a file missing or left over on either side does.
    EXPECT_EQ(Files(Path(out)), Files(Path("one"))) << jobs << " jobs";
  }
}

TEST_F(SweepJobs, ResumeWithOtherJobsGivesTheSameBytes) {
  ASSERT_EQ(Sweep(Plan("one", 1)).status, 0);
  SweepHooks stopper;
  stopper.runKept = [](uint64_t kept) {
    // The stop is asked for once, at the tenth of 36 runs kept, so the resume finds both finished
    // and unfinished runs.
    if (kept == 10) RequestStop(SIGTERM);
  };
  const testing::Outcome stopped = Sweep(Plan("out", 4), stopper);
  // A stopped sweep returns 128 plus the signal's number, 143 for SIGTERM.
  ASSERT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
  EXPECT_FALSE(fs::exists(Path("out/runs.csv")));
  const testing::Outcome resumed = Sweep(Plan("out", 3));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(Slurp(Path("out/runs.csv")), Slurp(Path("one/runs.csv")));
  EXPECT_EQ(Slurp(Path("out/series.csv")), Slurp(Path("one/series.csv")));
  EXPECT_EQ(Files(Path("out/dumps")), Files(Path("one/dumps")));
}

TEST_F(SweepJobs, AFailedWriteStopsTheSweepAndKeepsWhatFinished) {
  const std::vector<std::string> args = {"--maps", "3x3", "--seeds", "1-8", "--out", Path("out"), "--keep-dumps",
                                         "--jobs", "4", "--quiet"};
  // Run 3's dump cannot take its name.
  fs::create_directories(Path("out/dumps/run-3.dump"));
  // A directory already stands where the dump file belongs, so that one run fails while the other
  // jobs have work of their own.
  const testing::Outcome failed = Sweep(args);
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("run-3.dump"), std::string::npos) << failed.err;
  // One line end means one message, however many jobs were running when the write failed.
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  EXPECT_FALSE(fs::exists(Path("out/runs.csv")));
  fs::remove(Path("out/dumps/run-3.dump"));
  const testing::Outcome resumed = Sweep(args);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  ASSERT_EQ(Sweep({"--maps", "3x3", "--seeds", "1-8", "--out", Path("fresh"), "--keep-dumps", "--quiet"}).status, 0);
  // Whole directories are compared, so the failed attempt may leave nothing behind after the
  // resume, neither a temporary file nor a record of its own.
  EXPECT_EQ(Files(Path("out")), Files(Path("fresh")));
}

}  // namespace
}  // namespace virmal::sweep
