/*
 * Gives each test its own directory, runs sweeps for it and reads back what they left. A sweep
 * runs either inside the test process, where hooks can watch or stop it, or as the real program
 * through the shell; both ways fill the same kind of Outcome. SetUp must have run before a path is
 * built, since those paths start from dir_.
 */
#include "sweep/SweepFixture.h"

#include <cstdio>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Fixture.h"
#include "sweep/Rows.h"

namespace virmal::sweep::testing {

namespace fs = std::filesystem;

void SweepDirTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  // Names of parameterized tests hold slashes, which would split the path:
  // Budgets/ShardStreamsTest becomes Budgets_ShardStreamsTest.
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-') c = '_';
  dir_ = fs::temp_directory_path() / ("virmal-sweep-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void SweepDirTest::TearDown() {
  // A fixture that skips before calling this SetUp still gets TearDown, with dir_ empty.
  if (!dir_.empty()) fs::remove_all(dir_);
}

Outcome SweepDirTest::Sweep(const std::vector<std::string>& args, const SweepHooks& hooks) {
  std::vector<std::string> words = {"sweep"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change from here on.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  Outcome outcome;
  outcome.status = RunSweep(static_cast<int>(words.size()), argv.data(), hooks, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

Outcome SweepDirTest::Program(const std::string& args) {
  const std::string errPath = Path("program.err");
  // args goes to the shell unquoted, so a test can add a redirection. The pipe carries standard
  // output alone, hence the file for errors.
  const std::string command = "cd '" + dir_.string() + "' && '" VIRMAL_BINARY "' " + args + " 2> '" + errPath + "'";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) outcome.out.append(chunk, n);
  const int status = ::pclose(pipe);
  // A program ended by a signal gives -1, as does one that could not be started.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.err = virmal::testing::Slurp(errPath);
  fs::remove(errPath);
  return outcome;
}

std::map<std::string, std::string> SweepDirTest::Files(const std::string& dir) const {
  std::map<std::string, std::string> files;
  // A missing directory gives an empty map, so two missing ones compare equal.
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = virmal::testing::Slurp(entry.path().string());
  }
  return files;
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(virmal::testing::Slurp(path));
  std::string line;
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    EXPECT_TRUE(SplitCsvLine(line, fields)) << path << ": " << line;
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace virmal::sweep::testing
