#pragma once
// The main window's layout, made once at creation from the screen.
#include <cstdint>

namespace virmal {

struct Bounds {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct WindowLayout {
  Bounds Window;
  Bounds Scene;  // ImScene
  Bounds Exit;   // BtnExit
  Bounds Pause;  // BtnPause, just left of BtnExit
};

// The window at the top left, as wide as its monitor and nearly as high as
// the primary screen; the map above a strip that holds the two buttons.
WindowLayout LayOutWindow(int32_t screenHeight, int32_t monitorWidth);

}  // namespace virmal
