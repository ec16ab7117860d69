// The thin toolkit layer: an error that escapes a handler is shown in the
// standard error box instead of ending the program.
#include <stdexcept>

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "window/Toolkit.h"
#include "window/WindowTestSupport.h"

namespace {

using namespace virmal;
using ::testing::HasSubstr;

TEST(ToolkitTest, AnErrorEscapingAClickHandlerIsShownInTheErrorBox) {
  tk::Form form;
  tk::Button button(form, QStringLiteral("Go"));
  int clicks = 0;
  button.OnClick = [&clicks] {
    ++clicks;
    throw std::runtime_error("out of room for the map");
  };
  wintest::ErrorBoxWatcher watcher;
  button.click();
  button.click();
  EXPECT_EQ(clicks, 2);
  ASSERT_EQ(watcher.Texts().size(), 2u);
  EXPECT_THAT(watcher.Texts()[0].toStdString(), HasSubstr("out of room for the map"));
}

TEST(ToolkitTest, AFailingTimerHandlerStopsTheTimerAndShowsOneBox) {
  tk::Timer timer;
  timer.SetInterval(1);
  int calls = 0;
  timer.OnTimer = [&calls] {
    ++calls;
    throw 7;  // not even a std::exception
  };
  wintest::ErrorBoxWatcher watcher;
  timer.SetEnabled(true);
  // The first call and its box are waited for; then the timer has a few of its intervals to fire again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls >= 1 && !watcher.Texts().empty(); }, 30000));
  QTest::qWait(50);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(watcher.Texts().size(), 1u);
}

}  // namespace
