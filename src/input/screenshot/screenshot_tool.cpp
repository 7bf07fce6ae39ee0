/*
 * Tells whether a screen capture tool is in use. `screenshot_tool_state` first compares the
 * calling thread's desktop with the one receiving input, and only when they match looks for an
 * overlay window. `find_screenshot_overlay` retries the window this thread found last, then walks
 * top-level windows and their children, judging each with `is_screenshot_tool_window`. A query
 * that fails where the answer matters yields `Undetermined`, so that callers do not take it for
 * absence.
 */
#include "input/screenshot/screenshot_tool.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zavo::input {
namespace {

constexpr std::size_t k_desktop_name_units = 256;
constexpr std::size_t k_class_name_units = 256;

// A window must match both the class and the image file of one pair.
constexpr std::u16string_view k_snip_class = u"SnipOverlayRootWindow";
constexpr std::u16string_view k_snip_image = u"snippingtool.exe";
constexpr std::u16string_view k_clipping_class = u"Windows.UI.Core.CoreWindow";
constexpr std::u16string_view k_clipping_image = u"ScreenClippingHost.exe";

// The overlay window found last by this renderer thread.
thread_local std::optional<platform::WindowHandle> t_overlay;

bool valid_utf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs a low one right after it; the extra increment then skips that
      // second unit.
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// Folds A to Z only, independent of locale; other letters must match exactly.
char16_t ascii_lower(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool equal_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return ascii_lower(x) == ascii_lower(y); });
}

std::u16string_view file_name(std::u16string_view path) {
  const auto slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// One window of the search: a tool ends it, an undetermined one is noted.
struct Search {
  // Shared by the top-level and child callbacks, so a find in either ends both walks.
  platform::WindowManager& windows;
  std::optional<platform::WindowHandle> found;
  bool undetermined = false;

  // Whether the search is over.
  bool visit(platform::WindowHandle window) {
    switch (is_screenshot_tool_window(windows, window)) {
      case ToolState::Active:
        found = window;
        return true;
      case ToolState::Undetermined:
        // The search goes on, because a later window may still be a definite tool.
        undetermined = true;
        return false;
      case ToolState::None:
        break;
    }
    return false;
  }
};

}  // namespace

std::optional<std::u16string> desktop_name(platform::Input& input,
                                           platform::DesktopHandle desktop) {
  std::array<char16_t, k_desktop_name_units> buffer{};
  if (!input.desktop_name(desktop, buffer)) return std::nullopt;
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  // Without a terminator the name may be cut short, and two cut names could compare equal. An
  // empty name is refused too.
  if (end == buffer.end() || end == buffer.begin()) return std::nullopt;
  return std::u16string(buffer.begin(), end);
}

ToolState screenshot_tool_state(platform::Platform& platform) {
  platform::Input& input = *platform.input;
  auto thread = input.thread_desktop();
  if (!thread) return ToolState::Undetermined;
  auto own = desktop_name(input, *thread);
  if (!own) return ToolState::Undetermined;
  auto opened = input.open_input_desktop(platform::k_desktop_readobjects);
  if (!opened) return ToolState::Undetermined;
  // The name is copied out before the handle is closed, and the handle is closed even when reading
  // it failed.
  auto with_input = desktop_name(input, *opened);
  (void)input.close_desktop(*opened);
  if (!with_input) return ToolState::Undetermined;
  // A secure or other desktop has the input.
  if (*own != *with_input) return ToolState::Active;
  return find_screenshot_overlay(*platform.window_manager);
}

ToolState find_screenshot_overlay(platform::WindowManager& windows) {
  if (t_overlay) {
    const ToolState cached = is_screenshot_tool_window(windows, *t_overlay);
    // An undetermined answer keeps the remembered window, so the next call tests it again. Only
    // `None` drops it and leads to a full search.
    if (cached != ToolState::None) return cached;
    t_overlay.reset();
  }
  Search search{windows, std::nullopt, false};
  bool failed = false;
  auto listed = windows.enumerate_windows([&](platform::WindowHandle window) {
    if (search.visit(window)) return false;
    // Children of an invisible top-level window are not searched.
    if (!windows.is_window_visible(window)) return true;
    // Not a tool itself: the overlay may be one of its children.
    auto children = windows.enumerate_child_windows(
        window, [&](platform::WindowHandle child) { return !search.visit(child); });
    if (!children) failed = true;
    return !search.found;
  });
  // A stopped enumeration reports failure too.
  if (!listed && !search.found) failed = true;
  // Checked before `failed`, because stopping the child walk at a find can set that flag as well.
  if (search.found) {
    t_overlay = search.found;
    return ToolState::Active;
  }
  t_overlay.reset();
  // `None` needs complete enumerations and a clear answer for every window tested.
  return failed || search.undetermined ? ToolState::Undetermined : ToolState::None;
}

ToolState is_screenshot_tool_window(platform::WindowManager& windows,
                                    platform::WindowHandle window) {
  if (!windows.is_window_visible(window)) return ToolState::None;
  std::array<char16_t, k_class_name_units> buffer{};
  const std::int32_t length = windows.class_name(window, buffer);
  // A window destroyed meanwhile is no tool; one that still exists but gives no class name stays
  // open.
  if (length <= 0) return windows.is_window(window) ? ToolState::Undetermined : ToolState::None;
  const std::u16string_view class_name(buffer.data(), static_cast<std::size_t>(length));
  const bool snip = class_name == k_snip_class;
  // The class is tested first, so the process is queried only for the two candidate classes.
  if (!snip && class_name != k_clipping_class) return ToolState::None;

  const std::uint32_t process = windows.window_thread_process_id(window).process_id;
  if (process == 0) return ToolState::Undetermined;
  auto image = windows.process_image_name(process);
  if (!image || !valid_utf16(*image)) return ToolState::Undetermined;
  const std::u16string_view name = file_name(*image);
  if (snip)
    return equal_ignoring_ascii_case(name, k_snip_image) ? ToolState::Active : ToolState::None;
  if (!equal_ignoring_ascii_case(name, k_clipping_image)) return ToolState::None;
  // A cloaked window can count as visible to Windows while nothing of it is on screen, so
  // visibility alone does not settle this class.
  auto cloaked = windows.window_cloaked(window);
  if (!cloaked) return ToolState::Undetermined;
  return *cloaked != 0 ? ToolState::None : ToolState::Active;
}

}  // namespace zavo::input
