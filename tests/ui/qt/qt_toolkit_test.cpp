// The shell's toolkit over Qt Quick, offscreen: the window's operations, and the event loop's
// posted and timed closures up to its quit.
#include "ui/qt/qt_ui_toolkit.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::ui {
namespace {

TEST(QtToolkit, TheWindowShowsHidesRendersAndHasNoWin32HandleHere) {
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  platform::sim::Machine machine;
  int argc = 1;
  char name[] = "qt_toolkit_test";
  char* argv[] = {name, nullptr};
  QtUiToolkit toolkit(argc, argv, platform::sim::attach_window_manager(machine));
  ASSERT_TRUE(toolkit.select_backend());
  auto model = std::make_shared<QuickAccessWindowModel>();
  auto window = toolkit.make_window(model);
  ASSERT_TRUE(window.has_value()) << window.error();
  shell::UiWindow& w = **window;

  EXPECT_FALSE(w.visible());
  EXPECT_TRUE(w.grab());
  ASSERT_TRUE(w.show());
  EXPECT_TRUE(w.visible());
  const shell::PhysicalSize size = w.physical_size();
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
  EXPECT_FALSE(w.native_handle().has_value());
  w.request_redraw();
  ASSERT_TRUE(w.hide());
  EXPECT_FALSE(w.visible());

  // Posted closures run in order; a timed one after them; the quit ends the run.
  auto loop = toolkit.loop();
  EXPECT_TRUE(loop->is_set_up());
  std::vector<int> order;
  loop->single_shot(std::chrono::milliseconds(20), [&] {
    order.push_back(3);
    loop->quit();
  });
  loop->post([&] { order.push_back(1); });
  loop->post([&] { order.push_back(2); });
  EXPECT_TRUE(loop->run());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace zavo::ui
