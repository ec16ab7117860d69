#pragma once
// The command line: the window with an optional seed, or a headless run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace virmal {

struct Options {
  bool headless = false;
  std::optional<int32_t> rows;
  std::optional<int32_t> cols;
  std::optional<uint32_t> seed;
  std::optional<uint64_t> ticks;
  std::string log = "Srag.log";
  std::optional<std::string> dump;
  std::optional<std::string> load;
  std::optional<std::string> png;
  int32_t pictureWidth = 1920;  // the picture of a 1920 x 1080 display
  int32_t pictureHeight = 1012;
  // Threads that share a tick of a large map; one per core when not given.
  std::optional<int32_t> threads;
  bool quiet = false;
  bool help = false;
};

// Fills `options` or names the first problem in `error`.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

const char* UsageText();

}  // namespace virmal
