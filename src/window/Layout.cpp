#include "window/Layout.h"

#include <cmath>

namespace virmal {
namespace {

// Nearest integer, ties to even, of a value computed in extended precision.
int32_t Round(long double x) { return static_cast<int32_t>(std::llrint(x)); }

}  // namespace

WindowLayout LayOutWindow(int32_t screenHeight, int32_t monitorWidth) {
  WindowLayout layout;
  const int32_t h = Round(static_cast<long double>(screenHeight) * 0.97L) - 10;
  const int32_t w = monitorWidth;
  layout.Window = {0, 0, w, h};
  layout.Scene = {0, 0, w, h - Round(static_cast<long double>(h) / 40)};
  const int32_t buttonW = Round(static_cast<long double>(w) / 10);
  const int32_t buttonH = Round(static_cast<long double>(h) / 40);
  layout.Exit = {w - buttonW - 1, h - buttonH - 1, buttonW, buttonH};
  layout.Pause = {w - 2 * buttonW - 1, h - buttonH - 1, buttonW, buttonH};
  return layout;
}

}  // namespace virmal
