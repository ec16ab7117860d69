/*
 * Draws a sweep's chart through the Qt module, which is opened only when a chart is asked for. The
 * module is located, loaded and searched for its C entry, which does the drawing; a failure at any
 * step returns false with the reason in the error text.
 */
#include "shell/SweepChartModule.h"

#include "shell/GuiModulePath.h"

#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace virmal {

bool DrawSweepChartWithModule(const std::string& runsCsv, const std::string& seriesCsv, const std::string& png,
                              std::string& error) {
  const std::vector<std::string> paths = GuiModulePaths();
  const std::string path = FindGuiModule(paths);
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    error = "the chart needs the Qt module";
    // A missing file is reported with the places searched, a file that will not load with the
    // loader's own reason.
    error += ::access(path.c_str(), F_OK) != 0 ? ", which is neither " + paths.front() + " nor " + paths.back()
                                                : std::string(": ") + ::dlerror();
    error += " (--no-chart skips it)";
    return false;
  }
  auto* entry = reinterpret_cast<decltype(&VirmalDrawSweepChart)>(::dlsym(module, kSweepChartEntryName));
  if (!entry) {
    error = path + " has no " + kSweepChartEntryName;
    return false;
  }
  char why[512] = {};
  // Never unloaded: Qt keeps threads and handlers of its own until exit.
  if (entry(runsCsv.c_str(), seriesCsv.c_str(), png.c_str(), why, sizeof why) != 0) {
    error = why;
    return false;
  }
  return true;
}

}  // namespace virmal
