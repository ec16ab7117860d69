#pragma once
// The application the Qt benchmarks need, made once. Without a display it is
// Qt's offscreen platform with a 1920 x 1080 screen, so that the window lays
// itself out as on a full HD display.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

namespace virmal::bench {

inline void NeedGui() {
  static int argc = 1;
  static char name[] = "virmal_bench";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) {
    static const std::string config = (std::filesystem::temp_directory_path() / "virmal-bench-screen.json").string();
    if (std::FILE* file = std::fopen(config.c_str(), "w")) {
      std::fputs(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                 file);
      std::fclose(file);
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
  }
  static QApplication app(argc, argv);
}

}  // namespace virmal::bench
