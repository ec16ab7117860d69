// The helpers every layer shares: whole numbers read from text and files
// replaced whole.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/ParseWhole.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "support/Fixture.h"

namespace virmal::base {
namespace {

namespace fs = std::filesystem;
using virmal::testing::Slurp;

// One row of the table below. For a refused text the value field is never compared, so the 0 in
// those rows is only a filler.
struct Number {
  const char* text;
  bool taken;
  uint64_t value;
};

class WholeNumbers : public ::testing::TestWithParam<Number> {};

TEST_P(WholeNumbers, AreDigitsOnlyAndFitTheirType) {
  // No row parses to 12345, so finding it afterwards proves that a refusal wrote nothing, not even
  // a zero.
  uint64_t value = 12345;
  EXPECT_EQ(ParseWhole(GetParam().text, value), GetParam().taken);
  EXPECT_EQ(value, GetParam().taken ? GetParam().value : 12345u) << "a refused text leaves the value";
}

// 18446744073709551615 is 2^64 - 1, the largest uint64_t; the text one higher must be refused
// rather than wrap to 0. Leading zeros pass and stay decimal, so "007" gives 7.
INSTANTIATE_TEST_SUITE_P(Texts, WholeNumbers,
                         ::testing::Values(Number{"0", true, 0}, Number{"007", true, 7},
                                           Number{"18446744073709551615", true, UINT64_MAX},
                                           Number{"18446744073709551616", false, 0}, Number{"", false, 0},
                                           Number{"-1", false, 0}, Number{"+1", false, 0}, Number{" 1", false, 0},
                                           Number{"1 ", false, 0}, Number{"0x10", false, 0}, Number{"1e3", false, 0},
                                           Number{"12a", false, 0}));

// Both bounds are inclusive: with 1 to 200, the text 200 is taken while 201 and 0 are refused.
TEST(WholeNumbers, BoundsAndSignedTypes) {
  int32_t n = 5;
  EXPECT_TRUE(ParseWhole<int32_t>("200", 1, 200, n));
  EXPECT_EQ(n, 200);
  EXPECT_FALSE(ParseWhole<int32_t>("201", 1, 200, n));
  EXPECT_FALSE(ParseWhole<int32_t>("0", 1, 200, n));
  EXPECT_FALSE(ParseWhole<int32_t>("-5", -10, 10, n)) << "no sign, even where the type has one";
  // One above INT32_MAX, which must not wrap into a negative number on its way to the bounds
  // check.
  EXPECT_FALSE(ParseWhole<int32_t>("2147483648", 0, INT32_MAX, n));
  // Still the 200 of the one accepted call, after four refusals.
  EXPECT_EQ(n, 200);
}

// Gives each test an empty directory. The process id in its name keeps test processes running side
// by side apart, and SetUp clears first because a killed run may have left a directory under a
// reused id.
class Replaced : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("virmal-base-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // Sorted because directory iteration has no fixed order. Comparing the full list also shows that
  // no temporary file stayed behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(Replaced, TheNewBytesTakeTheNameWithTheOldPermissions) {
  std::ofstream(File("f")) << "old";
  // Mode 0640, unlike the 0644 a new file gets under the common umask 022, so permissions that
  // were not carried over would show.
  fs::permissions(File("f"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string error;
  ASSERT_TRUE(ReplaceFile(File("f"), "new bytes", error)) << error;
  EXPECT_EQ(Slurp(File("f")), "new bytes");
  EXPECT_EQ(fs::status(File("f")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

// A write cut off part-way, by a limit on file sizes in a child process as a
// full disk would cut it, and an abandoned one: the old file stays as it was.
TEST_F(Replaced, AFailedOrAbandonedWriteLeavesTheOldFile) {
  std::ofstream(File("f")) << "old";
  // The size limit and the ignored signal hold for a whole process, so a child takes them on and
  // hands its verdict back as an exit status.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The 65536 bytes written below pass this limit of 4096. With SIGXFSZ ignored the write fails
    // with an error instead of killing the child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    const bool written = ReplaceFile(File("f"), std::string(1 << 16, 'x'), error);
    ::_exit(!written && error.rfind(File("f") + ": File too large", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure is reported, naming the file";
  {
    // Closed but never committed; the inner block destroys the object before the directory is
    // checked.
    FileReplacement file;
    std::string error;
    ASSERT_TRUE(file.Open(File("f"), error)) << error;
    ASSERT_TRUE(file.Write("never kept", error)) << error;
    ASSERT_TRUE(file.Close(error)) << error;
  }
  EXPECT_EQ(Slurp(File("f")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

TEST_F(Replaced, ANewNameIsNeverTakenFromAnotherFile) {
  std::ofstream(File("taken")) << "someone's";
  FileReplacement file;
  std::string error;
  bool taken = false;
  ASSERT_TRUE(file.Open(File("taken"), error, FileReplacement::Mode::kNew) && file.Write("mine", error)) << error;
  // A refused commit sets taken and leaves the replacement usable: the next call puts the same
  // bytes under a free name.
  EXPECT_FALSE(file.CommitNew(File("taken"), taken, error));
  EXPECT_TRUE(taken);
  ASSERT_TRUE(file.CommitNew(File("free"), taken, error)) << error;
  EXPECT_EQ(Slurp(File("taken")), "someone's");
  EXPECT_EQ(Slurp(File("free")), "mine");
  EXPECT_EQ(Names(), (std::vector<std::string>{"free", "taken"}));
}

TEST_F(Replaced, ADeviceIsWrittenDirectlyAndItsFailureReported) {
  std::string error;
  EXPECT_TRUE(ReplaceFile("/dev/null", "bytes", error)) << error;
  // On Linux every write to /dev/full fails for lack of space, which stands in for a full disk.
  EXPECT_FALSE(ReplaceFile("/dev/full", "bytes", error));
  EXPECT_EQ(error, "/dev/full: No space left on device");
}

TEST_F(Replaced, ReadsAreBoundedAndTemporaryNamesKnown) {
  std::string bytes, error;
  // /dev/zero never ends, so only the bound of 1 << 20 = 1048576 bytes lets this read return.
  EXPECT_FALSE(ReadFileUpTo("/dev/zero", 1 << 20, bytes, error));
  EXPECT_EQ(error, "/dev/zero: larger than 1048576 bytes");
  EXPECT_TRUE(bytes.empty());
  const std::string temp = TempPathFor("runs.csv");
  EXPECT_TRUE(IsTempNameOf(temp, "runs.csv")) << temp;
  EXPECT_NE(TempPathFor("runs.csv"), temp) << "one name per call";
  // Near misses: the bare name, number parts absent or not digits, and other base names.
  // "runs.csvx.tmp-1-1" also begins with "runs.csv", so matching that prefix alone is not enough.
  for (const char* other : {"runs.csv", "runs.csv.tmp-", "runs.csv.tmp-1", "runs.csv.tmp-1-", "runs.csv.tmp-a-1",
                            "runs.csvx.tmp-1-1", "series.csv.tmp-1-1"})
    EXPECT_FALSE(IsTempNameOf(other, "runs.csv")) << other;
}

}  // namespace
}  // namespace virmal::base
