#include "shell/SweepChartModule.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include <vector>

namespace virmal {

bool DrawSweepChartWithModule(const std::string& runsCsv, const std::string& seriesCsv, const std::string& png,
                              std::string& error) {
  // Found from the program's own file, as the window's module is.
  std::vector<char> self(4096);
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    error = std::string("cannot find the program's own file: ") + std::strerror(errno);
    return false;
  }
  std::string path(self.data(), static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "virmal-gui.so";
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    error = std::string("the chart needs the Qt module: ") + ::dlerror() + " (--no-chart skips it)";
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
