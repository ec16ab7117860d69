#pragma once
// Whether the window has somewhere to open. Asked before Qt starts: Qt ends
// the program with an abort when its platform finds no display.
#include <string>

namespace virmal {

// True when Qt's platform can show a window: a platform that needs no display
// (QT_QPA_PLATFORM=offscreen and the like), or an X or Wayland display that
// accepts a connection. Otherwise `why` says in a few words what is missing.
bool FindDisplay(std::string& why);
// The line that says so, with the way to run without a window.
std::string NoDisplayLine(const std::string& why);

}  // namespace virmal
