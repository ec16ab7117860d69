// Every thread a sweep or a merge starts has left when it returns, the Qt
// pool's that draw the chart included: they are detached, and one still
// leaving as the process exits is what crashed LeakSanitizer's tracer at
// the end of `virmal sweep merge` (it reads a leaving thread's freed TLS).
// Not a *ThreadedTest: Qt is not built for the thread sanitizer.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

#include "shell/ProcessThreads.h"
#include "shell/SweepChartModule.h"
#include "support/Fixture.h"
#include "sweep/SweepFixture.h"

namespace virmal::sweep {
namespace {

using virmal::testing::Slurp;

#if VIRMAL_WITH_WINDOW
// The chart drawn by the module the program loads, from the build folder.
bool DrawWithTheBuildsModule(const std::string& runs, const std::string& series, const std::string& png,
                             std::string& error) {
  static void* module = ::dlopen(VIRMAL_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    error = ::dlerror();
    return false;
  }
  auto* entry = reinterpret_cast<decltype(&VirmalDrawSweepChart)>(::dlsym(module, kSweepChartEntryName));
  char why[512] = {};
  if (!entry || entry(runs.c_str(), series.c_str(), png.c_str(), why, sizeof why) != 0) {
    error = entry ? why : "no entry";
    return false;
  }
  return true;
}
#endif

class SweepThreads : public testing::SweepDirTest {};

TEST_F(SweepThreads, NoThreadOutlivesASweepOrAMergeThatDrawsTheChart) {
#if !VIRMAL_WITH_WINDOW
  GTEST_SKIP() << "a build without the window has no module to draw charts";
#else
  SweepHooks hooks;
  hooks.drawChart = DrawWithTheBuildsModule;
  const int before = ThreadsOfThisProcess();
  ASSERT_GT(before, 0);
  // A 20 x 30 map's chart is large enough for Qt to share its filling among its threads.
  const std::vector<std::string> plan = {"--maps", "7x13,20x30", "--seeds", "1-12", "--ticks", "300",
                                         "--series", "--quiet"};
  struct Step {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Step> steps = {
      {"a sweep on four threads", {"--jobs", "4", "--out", Path("whole")}},
      {"shard 0", {"--jobs", "2", "--out", Path("sharded"), "--shard", "0/2"}},
      {"shard 1", {"--jobs", "2", "--out", Path("sharded"), "--shard", "1/2"}},
  };
  for (const Step& step : steps) {
    std::vector<std::string> args = plan;
    args.insert(args.end(), step.args.begin(), step.args.end());
    const testing::Outcome outcome = Sweep(args, hooks);
    ASSERT_EQ(outcome.status, 0) << step.what << ": " << outcome.err;
    EXPECT_EQ(ThreadsOfThisProcess(), before) << "threads left after " << step.what;
  }
  const testing::Outcome merged = Sweep({"merge", Path("sharded"), "--quiet"}, hooks);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(ThreadsOfThisProcess(), before) << "threads left after the merge";
  EXPECT_TRUE(Slurp(Path("sharded/summary.png")) == Slurp(Path("whole/summary.png")));
  EXPECT_GT(Slurp(Path("whole/summary.png")).size(), 1000u);
#endif
}

}  // namespace
}  // namespace virmal::sweep
