// The files a run names: two names of one file are refused (through copies'
// names, ./, .., symlinks and hard links) but for a saved world continued in
// place, and every output that cannot be written is refused before the first
// tick, with no file touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::RunResult;
using testing::RunSetup;
using testing::RunVirmal;
using testing::Sandbox;
using testing::Slurp;
using testing::Spit;
using Args = std::vector<std::string>;

const std::string kEarlierLog = "an earlier run\r\n";

// Every regular file in the sandbox with its bytes; symlinks by their target.
std::map<std::string, std::string> Contents(const Sandbox& box) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(box.Work())) {
    const std::string name = fs::relative(entry.path(), box.Work()).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = Slurp(entry.path());
    } else {
      files[name] = "(directory)";
    }
  }
  return files;
}

// start.dump, a copy of it, a symlink and a hard link to it, a symlink that
// points nowhere yet, a directory, and the log of an earlier run.
void FillSandbox(const Sandbox& box) {
  const std::string dump = testing::GoldenStartDump();
  Spit(box.File("start.dump"), dump);
  Spit(box.File("e.dump"), dump);
  Spit(box.File("Srag.log"), kEarlierLog);
  fs::create_symlink("start.dump", box.File("link.dump"));
  fs::create_hard_link(box.File("start.dump"), box.File("hard.dump"));
  fs::create_symlink("made.dump", box.File("dangling.dump"));
  fs::create_directories(box.File("sub"));
}

// ---------------------------------------------------------------- clashes

struct Clash {
  const char* label;
  Args args;
  bool window = false;  // the window's command line, under a display that needs no server
};

void PrintTo(const Clash& row, std::ostream* os) { *os << row.label; }

class FileClash : public ::testing::TestWithParam<Clash> {};

TEST_P(FileClash, RefusedWithExitTwoAndEveryFileKept) {
  const Clash& row = GetParam();
  Sandbox box;
  FillSandbox(box);
  const auto before = Contents(box);
  RunSetup setup;
  if (row.window) setup.environment = testing::EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"}, {"QT_QPA_PLATFORM=offscreen"});
  const RunResult result = RunVirmal(box, row.args, setup);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out;
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind("virmal: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("must name different files"), std::string::npos) << lines[0];
  // And says which pair may share a file.
  EXPECT_NE(lines[0].find("only --dump may be the --load file"), std::string::npos) << lines[0];
  EXPECT_EQ(Contents(box), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FileClash,
    ::testing::Values(
        Clash{"LogIsTheLoadedDumpByDotSlash", Args{"--headless", "--load", "e.dump", "--log", "./e.dump", "--ticks", "1"}},
        Clash{"LogIsTheLoadedDumpThroughDotDot", Args{"--headless", "--load", "start.dump", "--log", "sub/../start.dump"}},
        Clash{"PictureIsTheLoadedDump", Args{"--headless", "--load", "start.dump", "--png", "start.dump", "--ticks", "1"}},
        Clash{"LogIsASymlinkToTheDump",
              Args{"--headless", "--rows", "3", "--cols", "3", "--log", "link.dump", "--dump", "start.dump"}},
        Clash{"LogIsAHardLinkToTheDump",
              Args{"--headless", "--rows", "3", "--cols", "3", "--log", "hard.dump", "--dump", "start.dump"}},
        Clash{"DumpIsTheDefaultLog", Args{"--headless", "--rows", "3", "--cols", "3", "--dump", "Srag.log"}},
        Clash{"PictureIsTheDumpStillToBeMade",
              Args{"--headless", "--rows", "3", "--cols", "3", "--dump", "new.dump", "--png", "sub/../new.dump"}},
        Clash{"LogIsADanglingSymlinkToTheDump",
              Args{"--headless", "--rows", "3", "--cols", "3", "--log", "dangling.dump", "--dump", "made.dump"}},
        Clash{"LoadedSymlinkIsTheLog", Args{"--headless", "--load", "link.dump", "--log", "start.dump"}},
        Clash{"LoadedHardLinkIsThePicture", Args{"--headless", "--load", "hard.dump", "--png", "./start.dump"}},
        Clash{"WindowLoadsItsOwnLog", Args{"--load", "Srag.log"}, true},
        Clash{"WindowLoadsASymlinkToItsLog", Args{"--load", "sub/../Srag.log"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The one absolute path above names the sandbox, known only when it runs.
TEST(FileClashAbsolute, LogIsThePictureByAbsolutePath) {
  Sandbox box;
  FillSandbox(box);
  const auto before = Contents(box);
  const RunResult result = RunVirmal(
      box, {"--headless", "--rows", "3", "--cols", "3", "--png", "pic.png", "--log", box.File("pic.png").string()});
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_NE(result.err.find("must name different files"), std::string::npos) << result.err;
  EXPECT_EQ(Contents(box), before);
}

TEST(SharedDevice, OutputsMayShareDevNull) {
  Sandbox box;
  const RunResult result = RunVirmal(
      box, {"--headless", "--rows", "3", "--cols", "3", "--seed", "6", "--log", "/dev/null", "--dump", "/dev/null"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(box.Listing().empty());
}

// ---------------------------------------------------------------- a saved world continued in place

class ContinueInPlace : public ::testing::TestWithParam<const char*> {};

TEST_P(ContinueInPlace, TheDumpIsReplacedWholeByTheWorldTicksLater) {
  const std::string name = GetParam();
  Sandbox box;
  FillSandbox(box);
  // The same ticks from a copy, written elsewhere.
  Sandbox reference;
  Spit(reference.File("start.dump"), testing::GoldenStartDump());
  const RunResult expected =
      RunVirmal(reference, {"--headless", "--load", "start.dump", "--ticks", "3", "--dump", "out.dump", "--quiet"});
  ASSERT_EQ(expected.exitCode, 0) << expected.err;
  const std::string after = Slurp(reference.File("out.dump"));
  ASSERT_EQ(testing::TicksInDump(after), 33u);

  const RunResult result = RunVirmal(box, {"--headless", "--load", name, "--ticks", "3", "--dump", name, "--quiet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, expected.out);
  EXPECT_TRUE(Slurp(box.File(name)) == after);
  EXPECT_TRUE(Slurp(box.File("Srag.log")) == Slurp(reference.File("Srag.log")));
  // Through a symlink the file it points at is replaced and the link stays.
  if (name == "link.dump") {
    EXPECT_TRUE(fs::is_symlink(box.File("link.dump")));
    EXPECT_TRUE(Slurp(box.File("start.dump")) == after);
  }
  const std::set<std::string> expectedNames{"start.dump", "e.dump", "Srag.log", "link.dump", "hard.dump",
                                            "dangling.dump", "sub"};
  EXPECT_EQ(box.Listing(), expectedNames) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Names, ContinueInPlace, ::testing::Values("e.dump", "link.dump"),
                         [](const auto& info) { return std::string(info.param).substr(0, std::string(info.param).find('.')); });

TEST(ContinueInPlace, ByAnotherNameOfTheSameFile) {
  Sandbox box;
  FillSandbox(box);
  const RunResult result =
      RunVirmal(box, {"--headless", "--load", "./e.dump", "--ticks", "0", "--dump", "sub/../e.dump", "--quiet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Slurp(box.File("e.dump")) == testing::GoldenStartDump());
}

// ---------------------------------------------------------------- outputs checked first

struct Unwritable {
  const char* label;
  Args outputs;        // added to a small run
  const char* path;    // the message names it
  int error;           // and the system's reason
  const char* setup;   // "ro-dir", "ro-file", "kernel-dir" or ""
  // In a kernel's file system, what one who may write its directory (root) is
  // told instead of the system's reason: its permissions allow what it never does.
  const char* kernelWhy = nullptr;
};

void PrintTo(const Unwritable& row, std::ostream* os) { *os << row.label; }

class UnwritableOutput : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableOutput, RefusedBeforeTheFirstTickWithNoFileMade) {
  const Unwritable& row = GetParam();
  Sandbox box;
  Spit(box.File("start.dump"), testing::GoldenStartDump());
  fs::create_directories(box.File("sub"));
  const std::string setup = row.setup;
  if (setup == "ro-dir") {
    fs::create_directories(box.File("ro"));
    fs::permissions(box.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(box.File("ro").c_str(), W_OK) == 0)
      GTEST_SKIP() << "this user (root?) may write into a read-only directory; the kernel's directory row covers it";
  } else if (setup == "ro-file") {
    Spit(box.File("ro.out"), "kept");
    fs::permissions(box.File("ro.out"), fs::perms::owner_read);
    if (::access(box.File("ro.out").c_str(), W_OK) == 0)
      GTEST_SKIP() << "this user (root?) may write a read-only file";
  } else if (setup == "kernel-dir") {
    // Not even root may make a file here.
    if (::access("/proc/sys", W_OK) == 0 || errno != EACCES) GTEST_SKIP() << "/proc/sys takes new files here";
  }
  const auto before = box.Listing();
  const std::string kept = Slurp(box.File("start.dump"));
  // A map of 20 x 30 to its end would take seconds and write a log at its first tick.
  Args args{"--headless", "--rows", "20", "--cols", "30", "--seed", "777", "--quiet"};
  args.insert(args.end(), row.outputs.begin(), row.outputs.end());
  const RunResult result = RunVirmal(box, args);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(result.out.empty()) << "a summary means the run went ahead: " << result.out;
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind("virmal: cannot write the ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(row.path), std::string::npos) << lines[0];
  const std::string dir = fs::path(row.path).parent_path().string();
  const bool writableKernelDir = row.kernelWhy && ::access(dir.c_str(), W_OK | X_OK) == 0;
  EXPECT_NE(lines[0].find(writableKernelDir ? row.kernelWhy : std::strerror(row.error)), std::string::npos)
      << lines[0];
  EXPECT_EQ(box.Listing(), before) << "no log, dump or picture may be made";
  EXPECT_FALSE(fs::exists(box.File("Srag.log")));
  EXPECT_EQ(Slurp(box.File("start.dump")), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnwritableOutput,
    ::testing::Values(
        Unwritable{"DumpInAMissingDirectory", Args{"--dump", "missing/x.dump"}, "missing/x.dump", ENOENT, ""},
        Unwritable{"PictureInAMissingDirectory", Args{"--png", "missing/x.png"}, "missing/x.png", ENOENT, ""},
        Unwritable{"DumpInAMissingRootDirectory", Args{"--dump", "/missing-virmal-dir/x.dump"},
                   "/missing-virmal-dir/x.dump", ENOENT, ""},
        Unwritable{"DumpIsADirectory", Args{"--dump", "sub"}, "sub", EISDIR, ""},
        Unwritable{"PictureIsADirectory", Args{"--png", "sub"}, "sub", EISDIR, ""},
        Unwritable{"DumpNamesADirectory", Args{"--dump", "new/"}, "new/", EISDIR, ""},
        Unwritable{"DumpUnderAFile", Args{"--dump", "start.dump/x.dump"}, "start.dump/x.dump", ENOTDIR, ""},
        Unwritable{"LogUnderAFile", Args{"--log", "start.dump/Srag.log"}, "start.dump/Srag.log", ENOTDIR, ""},
        Unwritable{"DumpInAReadOnlyDirectory", Args{"--dump", "ro/x.dump"}, "ro/x.dump", EACCES, "ro-dir"},
        Unwritable{"LogInAReadOnlyDirectory", Args{"--log", "ro/Srag.log"}, "ro/Srag.log", EACCES, "ro-dir"},
        Unwritable{"LogIsAReadOnlyFile", Args{"--log", "ro.out"}, "ro.out", EACCES, "ro-file"},
        Unwritable{"DumpInAKernelDirectory", Args{"--dump", "/proc/sys/virmal.dump"}, "/proc/sys", EACCES,
                   "kernel-dir"},
        Unwritable{"PictureInAKernelDirectory", Args{"--png", "/proc/sys/virmal.png"}, "/proc/sys", EACCES,
                   "kernel-dir"},
        // The kernel's own files and directories, whose permissions let root write where
        // nothing can be made: the new file beside /proc/version, or one in /proc or /sys.
        Unwritable{"DumpOverAKernelFile", Args{"--dump", "/proc/version"}, "/proc/version", EACCES, "",
                   "a kernel file system, where no file can be made"},
        Unwritable{"DumpInProc", Args{"--dump", "/proc/virmal.dump"}, "/proc/virmal.dump", EACCES, "",
                   "a kernel file system, where no file can be made"},
        Unwritable{"DumpInSys", Args{"--dump", "/sys/virmal.dump"}, "/sys/virmal.dump", EACCES, "",
                   "a kernel file system, where no file can be made"},
        Unwritable{"PictureOverAKernelFile", Args{"--png", "/proc/version"}, "/proc/version", EACCES, "",
                   "a kernel file system, where no file can be made"},
        // The last output is checked as well as the first.
        Unwritable{"GoodDumpThenBadPicture", Args{"--dump", "out.dump", "--png", "missing/x.png"}, "missing/x.png",
                   ENOENT, ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace virmal
