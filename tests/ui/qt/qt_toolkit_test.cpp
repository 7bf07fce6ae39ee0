// The shell's toolkit over Qt Quick, offscreen: the window's operations, the event loop's posted
// and timed closures up to its quit, and the tray icon drawn by its SVG rasteriser.
#include "ui/qt/qt_ui_toolkit.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/sim_appearance.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_manager.h"
#include "support/error_of.h"
#include "ui/qt/theme.h"
#include "win32_flyout/tray_icon.h"

namespace zavo::ui {
namespace {

// One application object for the whole program, as a program has one: made before the first test
// and dropped after the last, however often the tests are run again in between.
class QtProgram : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    machine = new platform::sim::Machine;
    platform::sim::attach_window_manager(*machine);
    appearance = &platform::sim::attach_appearance(*machine);
    appearance->set_apps_use_light_theme(0u);
    toolkit = new QtUiToolkit(argc, argv, machine->platform());
  }
  void TearDown() override {
    delete toolkit;
    delete machine;
    toolkit = nullptr;
    machine = nullptr;
  }

  static inline int argc = 1;
  static inline char name[] = "qt_toolkit_test";
  static inline char* argv[] = {name, nullptr};
  static inline platform::sim::Machine* machine = nullptr;
  static inline platform::sim::SimAppearance* appearance = nullptr;
  static inline QtUiToolkit* toolkit = nullptr;
};
[[maybe_unused]] ::testing::Environment* const k_program =
    ::testing::AddGlobalTestEnvironment(new QtProgram);

class QtToolkit : public ::testing::Test {
 protected:
  QtToolkit()
      : toolkit_(QtProgram::toolkit),
        machine_(QtProgram::machine),
        appearance_(QtProgram::appearance) {}
  QtUiToolkit* toolkit_;
  platform::sim::Machine* machine_;
  platform::sim::SimAppearance* appearance_;
};

TEST_F(QtToolkit, TheWindowShowsHidesRendersAndHasNoWin32HandleHere) {
  QtUiToolkit& toolkit = *toolkit_;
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

TEST_F(QtToolkit, TheColoursFollowThePlatformsAppearance) {
  // Set dark before the toolkit was made.
  EXPECT_TRUE(Theme::of(toolkit_->engine()).dark());
}

TEST_F(QtToolkit, TheTrayIconIsDrawnFromItsSvg) {
  const auto rasterize = toolkit_->svg_rasterizer();
  auto image = rasterize(win32_flyout::k_tray_icon_svg, 32, 32);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 32);
  ASSERT_EQ(image->height, 32);
  ASSERT_EQ(image->rgba.size(), 32u * 32u * 4u);
  auto pixel = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * 32 + x) * 4;
    return std::vector<int>(image->rgba.begin() + static_cast<std::ptrdiff_t>(at),
                            image->rgba.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 0})) << "outside the picture";
  EXPECT_EQ(pixel(4, 20), (std::vector<int>{0x67, 0x50, 0xA4, 0xFF})) << "the monitor";
  EXPECT_EQ(pixel(16, 14), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF})) << "its screen";
  EXPECT_EQ(pixel(23, 9), (std::vector<int>{0xB6, 0xF2, 0xC2, 0xFF})) << "the light";

  EXPECT_EQ(error_of(rasterize("not a picture", 32, 32)), win32_flyout::SvgRasterFailure::Decode);

  // Into the notification area's icon: the monitor's colour as the icon's ARGB word.
  auto& tray = platform::sim::attach_tray(*machine_);
  auto icon = win32_flyout::make_tray_icon(tray, rasterize);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  const auto pixels = tray.icon_pixels(*icon);
  ASSERT_EQ(pixels.size(), 32u * 32u);
  EXPECT_EQ(pixels[20 * 32 + 4], 0xFF6750A4u);
  EXPECT_TRUE(tray.destroy_icon(*icon));
}

}  // namespace
}  // namespace zavo::ui
