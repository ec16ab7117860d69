/*
 * Builds the candidate paths from the directory of the running executable, read through
 * /proc/self/exe, and picks the first one present.
 */
#include "shell/GuiModulePath.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace virmal {

std::vector<std::string> GuiModulePaths() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) throw std::system_error(errno, std::generic_category(), "cannot find the program's own file");
  std::string self(buffer.data(), static_cast<std::size_t>(n));
  // The slash stays in dir, so the names can be appended directly.
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  return {dir + "virmal-gui.so", dir + VIRMAL_MODULE_DIR "/virmal-gui.so"};
}

std::string FindGuiModule(const std::vector<std::string>& paths) {
  for (const std::string& candidate : paths) {
    if (::access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  // The list must not be empty; this path may not exist.
  return paths.back();
}

}  // namespace virmal
