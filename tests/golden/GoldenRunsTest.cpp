// Reference runs from an independent implementation of the same rules: the
// program must reproduce their log and final dump byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include "support/Fixture.h"

namespace fs = std::filesystem;

namespace {

using virmal::testing::Slurp;

class GoldenRun : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenRun, ReproducesLogAndDumpByteForByte) {
  const fs::path source = fs::path(VIRMAL_GOLDEN_DIR) / GetParam();
  const fs::path work = fs::temp_directory_path() / ("virmal-golden-" + GetParam() + "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.path().filename() == "args" || entry.path().filename() == "start.dump")
      fs::copy_file(entry.path(), work / entry.path().filename());
  }
  std::string args = Slurp(source / "args");
  while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();
  const std::string command = "cd '" + work.string() + "' && '" VIRMAL_BINARY "' --headless " + args +
                              " --log Srag.log --dump final.dump --quiet > out.txt 2> err.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp(work / "err.txt");
  EXPECT_TRUE(Slurp(work / "Srag.log") == Slurp(source / "Srag.log")) << "log differs in " << GetParam();
  EXPECT_TRUE(Slurp(work / "final.dump") == Slurp(source / "final.dump")) << "dump differs in " << GetParam();
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Reference, GoldenRun,
                         ::testing::Values("1x1-seed0", "1x50-seed10-300", "20x30-seed777-60", "3x3-seed6-to-end",
                                           "7x1-seed2-to-end", "load-extremes-5"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
