// Reference runs from an independent implementation of the same rules: the
// program must reproduce their log and final dump byte for byte. Every folder
// of tests/golden/data with a log is one; a map large enough to share its
// ticks runs at each thread count below, so the shared tick is held to the
// reference, not only to itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "support/Fixture.h"

namespace fs = std::filesystem;

namespace {

using virmal::testing::Slurp;

struct GoldenCase {
  std::string run;
  int threads = 0;  // 0: the program's default
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.run << " threads " << c.threads; }

std::string ArgsOf(const std::string& run) {
  std::string args = Slurp(fs::path(VIRMAL_GOLDEN_DIR) / run / "args");
  while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();
  return args;
}

// A map of 2,500 cities or more, as its arguments give it (a loaded one is 20 x 30).
bool SharesTicks(const std::string& args) {
  std::istringstream in(args);
  std::string word;
  int64_t rows = 0, cols = 0;
  while (in >> word) {
    if (word == "--rows") in >> rows;
    if (word == "--cols") in >> cols;
  }
  return rows * cols >= 2500;
}

std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  for (const std::string& run : virmal::testing::GoldenRuns()) {
    if (SharesTicks(ArgsOf(run))) {
      for (int threads : {1, 3, 4, 6, 64}) cases.push_back({run, threads});
    } else {
      cases.push_back({run, 0});
    }
  }
  return cases;
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, ReproducesLogAndDumpByteForByte) {
  const std::string& run = GetParam().run;
  const fs::path source = fs::path(VIRMAL_GOLDEN_DIR) / run;
  const fs::path work = fs::temp_directory_path() / ("virmal-golden-" + run + "-" + std::to_string(GetParam().threads) +
                                                     "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.path().filename() == "args" || entry.path().filename() == "start.dump")
      fs::copy_file(entry.path(), work / entry.path().filename());
  }
  std::string args = ArgsOf(run);
  if (GetParam().threads > 0) args += " --threads " + std::to_string(GetParam().threads);
  const std::string command = "cd '" + work.string() + "' && '" VIRMAL_BINARY "' --headless " + args +
                              " --log Srag.log --dump final.dump --quiet > out.txt 2> err.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(work / "err.txt");
  EXPECT_TRUE(Slurp(work / "Srag.log") == Slurp(source / "Srag.log")) << "log differs in " << run;
  EXPECT_TRUE(Slurp(work / "final.dump") == Slurp(source / "final.dump")) << "dump differs in " << run;
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Reference, GoldenRun,
                         ::testing::ValuesIn(GoldenCases()),
                         [](const auto& info) {
                           std::string name = info.param.run;
                           if (info.param.threads > 0) name += "-threads" + std::to_string(info.param.threads);
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
