#include "window/Layout.h"

#include "world/Numbers.h"

namespace virmal {
namespace {

// 0.97 as the nearest extended value.
constexpr Real kScreenShare = Ratio(97, 100);

// Nearest integer, ties to even, of a value computed in extended precision.
int32_t Nearest(Real x) { return static_cast<int32_t>(Round(x)); }

}  // namespace

WindowLayout LayOutWindow(int32_t screenHeight, int32_t monitorWidth) {
  WindowLayout layout;
  const int32_t h = Nearest(static_cast<Real>(screenHeight) * kScreenShare) - 10;
  const int32_t w = monitorWidth;
  layout.Window = {0, 0, w, h};
  layout.Scene = {0, 0, w, h - Nearest(static_cast<Real>(h) / 40)};
  const int32_t buttonW = Nearest(static_cast<Real>(w) / 10);
  const int32_t buttonH = Nearest(static_cast<Real>(h) / 40);
  layout.Exit = {w - buttonW - 1, h - buttonH - 1, buttonW, buttonH};
  layout.Pause = {w - 2 * buttonW - 1, h - buttonH - 1, buttonW, buttonH};
  return layout;
}

}  // namespace virmal
