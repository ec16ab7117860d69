// The layout made at creation, on the displays the window is laid out for.
#include <gtest/gtest.h>

#include "window/Layout.h"

namespace {

using virmal::Bounds;

// Each Bounds is left, top, width, height. The expected values are written out by hand, not
// computed, so a change of rounding in the layout shows here.
struct Display {
  const char* name;
  int32_t screenHeight, monitorWidth;
  Bounds window, scene, exit, pause;
};

class LayoutTest : public ::testing::TestWithParam<Display> {};

TEST_P(LayoutTest, PlacesWindowImageAndButtons) {
  const Display& d = GetParam();
  const virmal::WindowLayout layout = virmal::LayOutWindow(d.screenHeight, d.monitorWidth);
  EXPECT_EQ(layout.Window, d.window);
  EXPECT_EQ(layout.Scene, d.scene);
  EXPECT_EQ(layout.Exit, d.exit);
  EXPECT_EQ(layout.Pause, d.pause);
}

// In Laptop, 735 / 40 = 18.375 gives 18 for the button height and 1366 / 10 = 136.6 gives 137 for
// the width. Exit starts at 1366 - 137 - 1 = 1228 and Pause 137 further left, at 1091.
INSTANTIATE_TEST_SUITE_P(
    Displays, LayoutTest,
    ::testing::Values(
        Display{"FullHd", 1080, 1920, {0, 0, 1920, 1038}, {0, 0, 1920, 1012}, {1727, 1011, 192, 26},
                {1535, 1011, 192, 26}},
        Display{"Laptop", 768, 1366, {0, 0, 1366, 735}, {0, 0, 1366, 717}, {1228, 716, 137, 18},
                {1091, 716, 137, 18}},
        // 1020 / 40 = 25.5 rounds to the even 26.
        Display{"HalfwayHeight", 1062, 1920, {0, 0, 1920, 1020}, {0, 0, 1920, 994}, {1727, 993, 192, 26},
                {1535, 993, 192, 26}}),
    [](const ::testing::TestParamInfo<Display>& info) { return std::string(info.param.name); });

}  // namespace
