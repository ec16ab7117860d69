// The Qt part of the program is a module next to the executable, loaded only
// for the window and the PNG picture: a plain headless run works without it,
// and a missing module is a clear error, never a crash.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace virmal {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr together
};

Outcome RunShell(const std::string& command) {
  Outcome outcome;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  std::array<char, 4096> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe)) outcome.output += chunk.data();
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A copy of the program in a directory of its own, without the module.
class LoneProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("virmal-lone-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(VIRMAL_BINARY, dir_ / "virmal");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Program() const { return (dir_ / "virmal").string(); }
  std::string In() const { return "cd " + dir_.string() + " && "; }

  fs::path dir_;
};

TEST_F(LoneProgram, HeadlessRunNeedsNoModule) {
  const Outcome run = RunShell(In() + Program() + " --headless --rows 3 --cols 3 --seed 6");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("ticks 16 over yes seed 6 ", 0), 0u) << run.output;
}

#if VIRMAL_WITH_WINDOW
TEST_F(LoneProgram, WindowAndPictureNameTheMissingModule) {
  for (const std::string args : {"--seed 1", "--headless --rows 3 --cols 3 --seed 6 --png map.png",
                                 "--headless --rows 3 --cols 3 --seed 6 --record run.mp4"}) {
    // A display that needs no server, so that the program goes on to load the module.
    const Outcome run = RunShell(In() + "QT_QPA_PLATFORM=offscreen " + Program() + " " + args);
    EXPECT_EQ(run.status, 1) << args << ": " << run.output;
    EXPECT_NE(run.output.find("need the Qt module"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("virmal-gui.so"), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir_ / "map.png"));
  EXPECT_FALSE(fs::exists(dir_ / "run.mp4"));
}
#else
// Built without the window: both are bad arguments, turned down before any file is touched.
TEST_F(LoneProgram, WindowAndPictureAreTurnedDownWithoutTheWindow) {
  const struct {
    const char* args;
    const char* named;
  } cases[] = {{"--seed 1", "no window"},
               {"--headless --rows 3 --cols 3 --seed 6 --png map.png --log run.log", "--png needs the window"},
               {"--headless --rows 3 --cols 3 --seed 6 --record run.mp4 --log run.log", "--record needs the window"}};
  for (const auto& c : cases) {
    const Outcome run = RunShell(In() + "QT_QPA_PLATFORM=offscreen " + Program() + " " + c.args);
    EXPECT_EQ(run.status, 2) << c.args << ": " << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("VIRMAL_WINDOW=OFF"), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir_ / "map.png"));
  EXPECT_FALSE(fs::exists(dir_ / "run.log"));
  EXPECT_FALSE(fs::exists(dir_ / "run.mp4"));
  EXPECT_FALSE(fs::exists(dir_ / "Srag.log"));
}
#endif

#if VIRMAL_WITH_WINDOW
// Installed, the program is in bin/ and the module in lib/ARCH/virmal/ beside it.
class InstalledProgram : public LoneProgram {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("virmal-installed-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / VIRMAL_MODULE_INSTALL_DIR);
    fs::copy_file(VIRMAL_BINARY, dir_ / "bin/virmal");
    fs::copy_file(VIRMAL_GUI_MODULE, dir_ / VIRMAL_MODULE_INSTALL_DIR "/virmal-gui.so");
  }
  std::string Program() const { return (dir_ / "bin/virmal").string(); }
};

TEST_F(InstalledProgram, FindsTheModuleUnderLibVirmal) {
  const Outcome run = RunShell(In() + "QT_QPA_PLATFORM=offscreen " + Program() +
                               " --headless --rows 3 --cols 3 --seed 6 --picture-size 90x60 --png map.png --quiet");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir_ / "map.png"));
}

TEST_F(InstalledProgram, WithoutTheModuleNamesBothPlacesItLooked) {
  fs::remove(dir_ / VIRMAL_MODULE_INSTALL_DIR "/virmal-gui.so");
  const Outcome run = RunShell(In() + Program() + " --headless --rows 3 --cols 3 --seed 6 --png map.png");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find((dir_ / "bin/virmal-gui.so").string()), std::string::npos) << run.output;
  EXPECT_NE(run.output.find((dir_ / "bin/../" VIRMAL_MODULE_INSTALL_DIR "/virmal-gui.so").string()), std::string::npos)
      << run.output;
  EXPECT_FALSE(fs::exists(dir_ / "map.png"));
}
#endif

TEST(ProgramFile, LinksNoQtLibrary) {
  const Outcome dynamic = RunShell(std::string("readelf -d ") + VIRMAL_BINARY);
  ASSERT_EQ(dynamic.status, 0) << dynamic.output;
  EXPECT_NE(dynamic.output.find("NEEDED"), std::string::npos) << dynamic.output;
  EXPECT_EQ(dynamic.output.find("libQt6"), std::string::npos) << dynamic.output;
}

}  // namespace
}  // namespace virmal
