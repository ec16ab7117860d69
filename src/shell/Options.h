#pragma once
// The command line: the window (with an optional seed or a saved world), or a
// headless run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/Recording.h"
#include "view/HeadlessPicture.h"

namespace virmal {

// The name --log takes for standard output.
inline constexpr const char* kLogToStdout = "-";
// The name --log takes for no log at all.
inline constexpr const char* kNoLog = "none";

struct Options {
  bool headless = false;
  std::optional<int32_t> rows;
  std::optional<int32_t> cols;
  std::optional<uint32_t> seed;
  std::optional<uint64_t> ticks;
  std::string log = "Srag.log";
  bool logNamed = false;  // --log given: the default's earlier log is then the user's to lose
  std::optional<std::string> dump;
  // The saved world to start from, headless or in the window; main has
  // already read it once and found it sound.
  std::optional<std::string> load;
  std::optional<std::string> png;
  // --dump-at and --png-at: the world's ticks, ascending, each once, at which
  // the dump and the picture are also written (shell/Moments.h).
  std::vector<uint64_t> dumpAt;
  std::vector<uint64_t> pngAt;
  int32_t pictureWidth = kDefaultPictureWidth;
  int32_t pictureHeight = kDefaultPictureHeight;
  // Threads that share a tick of a large map; one per core when not given.
  std::optional<int32_t> threads;
  bool quiet = false;
  // --view clear: --png, --record and the window show the clear view.
  bool clearView = false;
  // --record and its settings.
  RecordOptions record;
  // The log's form for a person or a pipe, headless or in the window.
  bool logUtf8 = false;   // --log-encoding utf-8
  bool logLf = false;     // --log-eol lf
  bool logTicks = false;  // --log-ticks
  bool help = false;
  bool version = false;
};

// Fills `options` or names the first problem in `error`. Checks the words
// alone; the files they name are checked by CheckFiles.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// What --help prints: every option with what it does, its range and default,
// and the subcommands.
std::string HelpText();
// What --version prints: "virmal 1.0.0 (commit abc1234)".
std::string VersionText();

}  // namespace virmal
