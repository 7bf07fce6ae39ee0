/*
 * Stands in for the real toolkit by building windows on a `SimWindowManager` that the test
 * supplies. `make_window` obtains a handle from `make_sim_flyout`, wraps it in a `SimUiWindow` and
 * hands out shared ownership, keeping just weak pointers to the window and its model. Both classes
 * log calls in order, and their public hooks and failure switches take effect if set before the
 * call concerned. The window manager is held by reference, so it must outlive the toolkit and its
 * windows.
 */
#pragma once
// A UI toolkit for shell tests: its window is a simulated window of this process that records
// what it is asked, and its event loop is the virtual-clock loop, whose run is the test's
// script.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_window_manager.h"
#include "ui/shell/core/ui_toolkit.h"
#include "ui/shell/fake_ui_loop.h"

namespace zavo::ui::shell::test {

class SimUiWindow final : public UiWindow {
 public:
  SimUiWindow(platform::sim::SimWindowManager& windows, platform::WindowHandle handle)
      : windows_(windows), handle_(handle) {}
  // The hook runs before the handle is destroyed, so a test can still query the simulated window
  // from it.
  ~SimUiWindow() override {
    if (on_release) on_release();
    (void)windows_.destroy_window(handle_);
  }

  // The call is logged before the failure check, so a refused show still appears in `calls` while
  // the simulated window keeps its earlier state.
  Status<> show() override {
    calls.push_back("show");
    if (fail_show) return fail("the window could not be shown");
    windows_.show_window(handle_, platform::k_sw_show);
    return {};
  }
  Status<> hide() override {
    calls.push_back("hide");
    windows_.show_window(handle_, platform::k_sw_hide);
    return {};
  }
  bool visible() override { return windows_.is_window_visible(handle_); }
  // Has to match the size `make_sim_flyout` creates the window with.
  PhysicalSize physical_size() override { return {384, 544}; }
  std::optional<platform::WindowHandle> native_handle() override { return handle_; }
  void request_redraw() override { calls.push_back("redraw"); }
  // Fails even after `on_grab` has run, so callers get the frame's side effects but no picture.
  Status<> grab() override {
    calls.push_back("grab");
    if (on_grab) on_grab();
    return fail("no picture");
  }

  std::vector<std::string> calls;
  bool fail_show = false;
  // Told each grab, which renders a frame, and the window's release.
  std::function<void()> on_grab;
  std::function<void()> on_release;

 private:
  platform::sim::SimWindowManager& windows_;
  platform::WindowHandle handle_;
};

// A popup window of class "Flyout", 384 x 544, hidden.
inline std::optional<platform::WindowHandle> make_sim_flyout(
    platform::sim::SimWindowManager& windows) {
  auto module = windows.module_handle();
  if (!module) return std::nullopt;
  (void)windows.register_class({.name = "Flyout",
                                .procedure = [](auto...) -> std::intptr_t { return 0; },
                                .module = *module});
  platform::WindowCreation creation;
  creation.class_name = "Flyout";
  creation.style = platform::k_ws_popup;
  creation.width = 384;
  creation.height = 544;
  creation.module = *module;
  auto made = windows.create_window(creation);
  if (!made) return std::nullopt;
  return *made;
}

class FakeUiToolkit final : public UiToolkit {
 public:
  explicit FakeUiToolkit(platform::sim::SimWindowManager& windows) : windows_(windows) {}

  Status<> select_backend() override {
    calls.push_back("backend");
    if (backend_error) return fail(*backend_error);
    return {};
  }
  // A failed creation leaves `model` and `window` as they were. `on_window` runs after both are
  // set and before the caller receives the window, which is the moment to set `fail_show` or its
  // hooks.
  Result<std::shared_ptr<UiWindow>> make_window(
      const std::shared_ptr<QuickAccessWindowModel>& made) override {
    calls.push_back("window");
    if (on_make_window) on_make_window();
    auto handle = make_sim_flyout(windows_);
    if (!handle) return fail("no window");
    model = made;
    auto ui_window = std::make_shared<SimUiWindow>(windows_, *handle);
    window = ui_window;
    if (on_window) on_window(*ui_window);
    return std::shared_ptr<UiWindow>(std::move(ui_window));
  }
  std::shared_ptr<UiRunLoop> loop() override { return ui_loop; }
  win32_flyout::SvgRasterizer svg_rasterizer() override { return rasterizer; }

  std::vector<std::string> calls;
  std::optional<std::string> backend_error;
  std::function<void()> on_make_window;
  std::function<void(SimUiWindow&)> on_window;
  std::shared_ptr<FakeUiLoop> ui_loop = std::make_shared<FakeUiLoop>();
  // A plain 32 x 32 picture unless a test says otherwise.
  win32_flyout::SvgRasterizer rasterizer =
      [](std::string_view, std::int32_t width,
         std::int32_t height) -> Result<win32_flyout::RgbaImage, win32_flyout::SvgRasterFailure> {
    // Four bytes a pixel, so 32 x 32 takes 4096 bytes; 0xFF throughout is opaque white.
    return win32_flyout::RgbaImage{
        width, height,
        std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0xFF)};
  };
  // Weak, so the toolkit doesn't prolong the model's life and a test can see when its owners let
  // go.
  std::weak_ptr<QuickAccessWindowModel> model;
  std::weak_ptr<SimUiWindow> window;

 private:
  platform::sim::SimWindowManager& windows_;
};

}  // namespace zavo::ui::shell::test
