// The files a run keeps (the dump, the picture, the video) are replaced
// whole: a write that fails part-way (a full disk, here a limit on file
// sizes) leaves the earlier file as it was and no temporary beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::RunResult;
using testing::RunSetup;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Slurp;
using testing::Spit;
using Args = std::vector<std::string>;

struct Output {
  const char* name;
  Args args;  // the output's own
  const char* file;
};

class FailedWrites : public ::testing::TestWithParam<Output> {};

TEST_P(FailedWrites, LeaveTheEarlierFile) {
#if !VIRMAL_WITH_WINDOW
  if (std::string(GetParam().file) != "out.dump") GTEST_SKIP() << "a build without the window draws no picture";
#endif
  Sandbox box;
  const std::string earlier = "the earlier file, kept while the new one is written\n";
  Spit(box.File(GetParam().file), earlier);
  const auto before = box.Listing();
  // The log goes to a device, which the limit leaves alone; the output is larger than 2 KiB.
  Args args{"--headless", "--rows", "20", "--cols", "30", "--seed", "7", "--ticks", "3", "--quiet", "--log", "/dev/null"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunSetup setup;
  setup.fileLimit = 2048;
  const RunResult result = RunVirmal(box, args, setup);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find(GetParam().file), std::string::npos) << result.err;
  EXPECT_EQ(Slurp(box.File(GetParam().file)), earlier);
  EXPECT_EQ(box.Listing(), before) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedWrites,
                         ::testing::Values(Output{"Dump", {"--dump", "out.dump"}, "out.dump"},
                                           Output{"Picture", {"--png", "out.png"}, "out.png"},
                                           Output{"Video", {"--record", "out.mp4"}, "out.mp4"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virmal
