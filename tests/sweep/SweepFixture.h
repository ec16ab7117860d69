#pragma once
// A temporary directory per test and ways to run a sweep in it: in this
// process through RunSweep, or as the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sweep/Sweep.h"

namespace virmal::sweep::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class SweepDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // `virmal sweep ARGS` in this process; no chart unless hooks give one.
  Outcome Sweep(const std::vector<std::string>& args, const SweepHooks& hooks = {});
  // The program, through the shell, in the test's directory.
  Outcome Program(const std::string& args);
  // Every file under `dir` with its bytes.
  std::map<std::string, std::string> Files(const std::string& dir) const;

  std::filesystem::path dir_;
};

// The rows of a CSV file, fields split.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

}  // namespace virmal::sweep::testing
