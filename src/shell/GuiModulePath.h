#pragma once
// Where the Qt module is: found from the program's own file, never from the
// working directory or the environment, so nothing outside can swap in other
// code: next to the program in a build folder, under ../lib/ARCH/virmal once
// installed (../lib/virmal where the compiler names no architecture).
#include <string>
#include <vector>

namespace virmal {

// The places to look, in order; throws std::system_error when the program's
// own file cannot be found.
std::vector<std::string> GuiModulePaths();
// The first of them that exists, else the last.
std::string FindGuiModule(const std::vector<std::string>& paths);

}  // namespace virmal
