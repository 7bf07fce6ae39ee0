/*
 * Reads a live window through the platform's window manager and compares what it finds with the
 * saved record. The five waits differ only in the condition they hand to wait_until, which checks
 * the window's identity before each test of it. The alignment builds on them: it reads, posts one
 * corrected move, waits, and starts again from fresh values. Errors pass through shared text
 * builders that append the window's context, while the two diagnostic functions gather several
 * readings into one text.
 */
#include "window_migration/placement_operations.h"

#include <array>
#include <chrono>
#include <functional>
#include <span>

#include "base/text.h"
#include "diagnostics/log.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/windows_paths.h"
#include "window_migration/debug_form.h"

namespace zavo::window_migration {
namespace {

// Limits one wait, not a whole operation: an alignment whose three waits all time out spends about
// 4.5 seconds in them.
constexpr platform::Duration k_wait_deadline = std::chrono::milliseconds(1500);
constexpr platform::Duration k_poll_interval = std::chrono::milliseconds(20);
constexpr int k_alignment_attempts = 3;
constexpr std::uint32_t k_placement_length = 44;
constexpr std::size_t k_class_name_units = 256;
constexpr std::size_t k_window_title_units = 512;

// The text a GetClassNameW or GetWindowTextW call that answered `copied` left in `buffer`.
std::string copied_text(std::span<const char16_t> buffer, std::int32_t copied) {
  // A zero or negative count gives an empty text, and a count above the buffer's size is cut to
  // it, so the view never reaches past the array: 300 answered for 256 units reads 256.
  const std::size_t units =
      copied <= 0 ? 0 : std::min(static_cast<std::size_t>(copied), buffer.size());
  return utf16_to_utf8(std::u16string_view(buffer.data(), units));
}

// The pointer is dereferenced unchecked, so the platform must have its window manager set before
// any call here.
platform::WindowManager& windows_of(platform::Platform& platform) {
  return *platform.window_manager;
}

// The label need not be an API name; the alignment passes its own wording. The result reads
// "GetWindowRect failed: ", then the Windows error text, then the window's context.
std::string call_failed(std::string_view call, platform::Win32Error code,
                        const MigratedWindow& window) {
  return with_window_error(std::string(call) + " failed: ", code, window);
}

// True means "nothing left to wait for", not "condition met", so a caller that needs the window
// itself must check its identity again afterwards.
bool wait_until(platform::Platform& platform, const MigratedWindow& window,
                const std::function<bool()>& condition) {
  platform::Clock& clock = *platform.clock;
  const platform::Instant deadline = clock.now() + k_wait_deadline;
  for (;;) {
    // Tested before the condition in every round, because Windows can give a destroyed window's
    // handle to a new one, and the condition would then judge a stranger.
    if (!is_same_window(platform, window)) return true;
    if (condition()) return true;
    // Comes after the condition, so a change that lands during the last sleep still counts, and
    // the condition of a living window is tested at least once.
    if (clock.now() >= deadline) return false;
    clock.sleep(k_poll_interval);
  }
}

// Subtracts as unsigned because signed overflow is undefined behaviour: left -2147483648 and right
// 2147483647 wrap to -1.
std::int32_t width(const Rect& rect) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.right) -
                                   static_cast<std::uint32_t>(rect.left));
}

std::int32_t height(const Rect& rect) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.bottom) -
                                   static_cast<std::uint32_t>(rect.top));
}

// Wrapping 32-bit a + b - c.
std::int32_t wrap(std::int32_t a, std::int32_t b, std::int32_t c) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b) -
                                   static_cast<std::uint32_t>(c));
}

}  // namespace

// A handle alone proves nothing, since Windows reuses them, so the owning thread, the process and
// the class must match the record too. The class name is read last, only when the ids already
// agree.
bool is_same_window(platform::Platform& platform, const MigratedWindow& window) {
  platform::WindowManager& windows = windows_of(platform);
  if (!windows.is_window(window.hwnd)) return false;
  const platform::WindowThreadProcess owner = windows.window_thread_process_id(window.hwnd);
  if (owner.thread_id != window.thread_id || owner.process_id != window.process_id) return false;
  return read_window_class(platform, window.hwnd) == window.class_name;
}

std::string read_window_class(platform::Platform& platform, platform::WindowHandle window) {
  std::array<char16_t, k_class_name_units> buffer{};
  return copied_text(buffer, windows_of(platform).class_name(window, buffer));
}

std::string window_owner_text(platform::Platform& platform, const MigratedWindow& window) {
  std::string program = "unknown";
  if (auto image = windows_of(platform).process_image_name(window.process_id)) {
    std::string name = platform::windows_paths::file_name(utf16_to_utf8(*image));
    // A path that yields no file name leaves "unknown" in place, so the text never shows an empty
    // program.
    if (!name.empty()) program = std::move(name);
  }
  std::array<char16_t, k_window_title_units> buffer{};
  return "; program " + program + ", window \"" +
         copied_text(buffer, windows_of(platform).window_text(window.hwnd, buffer)) + "\"";
}

Result<Rect, std::string> read_window_rect(platform::Platform& platform,
                                           const MigratedWindow& window) {
  auto rect = windows_of(platform).window_rect(window.hwnd);
  if (!rect) return fail(call_failed("GetWindowRect", rect.error(), window));
  return *rect;
}

Result<Placement, std::string> read_window_placement(platform::Platform& platform,
                                                     const MigratedWindow& window) {
  auto placement = windows_of(platform).window_placement(window.hwnd, k_placement_length);
  if (!placement) return fail(call_failed("GetWindowPlacement", placement.error(), window));
  return *placement;
}

std::string with_window_context(std::string_view message, const MigratedWindow& window) {
  return std::string(message) + " (pid " + to_decimal(window.process_id) + ", class " +
         window.class_name + ", maximized=" + debug_form(window.was_maximized) + ")";
}

std::string with_window_error(std::string_view message, platform::Win32Error code,
                              const MigratedWindow& window) {
  return with_window_context(std::string(message) + platform::win32_error_text(code), window);
}

// Compares monitors, not rectangles, so the window may stand anywhere on the display as long as
// Windows assigns it to the same monitor as the rectangle.
bool wait_for_window_monitor(platform::Platform& platform, const MigratedWindow& window,
                             const Rect& rect) {
  platform::WindowManager& windows = windows_of(platform);
  return wait_until(platform, window, [&] {
    const platform::MonitorHandle wanted =
        windows.monitor_from_rect(rect, platform::k_monitor_defaulttonull);
    // With this default flag both lookups answer 0 when no monitor is touched. Without the test
    // against 0, a window off every display would match a rectangle off every display.
    return wanted != 0 &&
           windows.monitor_from_window(window.hwnd, platform::k_monitor_defaulttonull) == wanted;
  });
}

// A failed read counts as "not there yet" and is tried again at the next poll; its error text is
// dropped.
bool wait_for_outer_rect(platform::Platform& platform, const MigratedWindow& window,
                         const Rect& rect) {
  return wait_until(platform, window, [&] {
    auto outer = read_window_rect(platform, window);
    return outer && *outer == rect;
  });
}

bool wait_for_normal_rect(platform::Platform& platform, const MigratedWindow& window,
                          const Rect& rect) {
  return wait_until(platform, window, [&] {
    auto placement = windows_of(platform).window_placement(window.hwnd, k_placement_length);
    return placement && placement->normal_position == rect;
  });
}

bool wait_until_not_minimized(platform::Platform& platform, const MigratedWindow& window) {
  return wait_until(platform, window, [&] { return !windows_of(platform).is_iconic(window.hwnd); });
}

bool wait_for_maximized_state(platform::Platform& platform, const MigratedWindow& window,
                              bool maximized) {
  return wait_until(platform, window,
                    [&] { return windows_of(platform).is_zoomed(window.hwnd) == maximized; });
}

// The normal rectangle cannot be set directly through a move, so the outer rectangle is shifted by
// the gap between the two. Success also covers a window that vanished during the wait, because the
// wait answers true for it.
Status<std::string> align_normal_rect(platform::Platform& platform, const MigratedWindow& window,
                                      const Rect& wanted) {
  for (int attempt = 0;; ++attempt) {
    // Checked before the read, so a third move whose wait times out ends in the error without
    // another look at the window.
    if (attempt == k_alignment_attempts) {
      return fail(with_window_context("normal rectangle alignment did not settle", window));
    }
    auto placement = read_window_placement(platform, window);
    if (!placement) return fail(std::move(placement.error()));
    const Rect& normal = placement->normal_position;
    // Nothing is moved when the rectangle already fits, which also catches a move that arrived
    // after the previous round's wait had given up.
    if (normal == wanted) return {};
    auto outer = read_window_rect(platform, window);
    if (!outer) return fail(std::move(outer.error()));
    const Rect& o = *outer;
    // Each value is wanted + outer - normal. With outer left 100, normal left 60 and wanted left
    // 200 the window goes to 240, keeping the 40 between its two coordinate systems; equal outer
    // and normal widths leave just the wanted width. The 0 names no window to insert after, and
    // the no-z-order flag makes Windows ignore it.
    auto moved = windows_of(platform).set_window_pos(
        window.hwnd, 0, wrap(wanted.left, o.left, normal.left), wrap(wanted.top, o.top, normal.top),
        wrap(width(o), width(wanted), width(normal)),
        wrap(height(o), height(wanted), height(normal)), k_move_flags);
    // The move is asynchronous, so success here says only that the request was accepted; the wait
    // below has to confirm the effect.
    if (!moved) return fail(call_failed("normal rectangle alignment", moved.error(), window));
    if (wait_for_normal_rect(platform, window, wanted)) return {};
  }
}

// Both reads go into the text as results, so a failed one does not stop the message from being
// built.
std::string placement_mismatch_error(platform::Platform& platform, const MigratedWindow& window,
                                     std::string_view message, const Rect& target) {
  const auto outer = read_window_rect(platform, window);
  const auto placement = read_window_placement(platform, window);
  const bool zoomed = windows_of(platform).is_zoomed(window.hwnd);
  std::string text(message);
  text += "; target=" + debug_form(target);
  text += "; saved-normal=" + debug_form(window.saved_placement.normal_position);
  text += "; actual-outer=" + debug_form(outer);
  text += "; actual-placement=" + debug_form(placement);
  text += "; zoomed=" + debug_form(zoomed);
  return with_window_context(text, window);
}

// Takes its readings one after another, so they can straddle a change. Look at same-window first:
// when it is false, the actual values may describe another window that now has the handle.
void log_window_state(platform::Platform& platform, std::string_view stage,
                      const MigratedWindow& window, const std::optional<Rect>& target) {
  platform::WindowManager& windows = windows_of(platform);
  const auto outer = read_window_rect(platform, window);
  const auto placement = read_window_placement(platform, window);
  const bool zoomed = windows.is_zoomed(window.hwnd);
  const bool iconic = windows.is_iconic(window.hwnd);
  const std::uint32_t dpi = windows.dpi_for_window(window.hwnd);
  const bool same = is_same_window(platform, window);
  std::string text = "host-pid=" + to_decimal(platform.environment->process_id());
  text += " pid=" + to_decimal(window.process_id);
  text += " hwnd=" + debug_window_handle(window.hwnd);
  text += " class=" + window.class_name;
  text += " target=" + debug_form(target);
  text += " saved-outer=" + debug_form(window.saved_outer);
  text += " saved-normal=" + debug_form(window.saved_placement.normal_position);
  text += " normal-anchor=" + debug_form(window.normal_anchor);
  text += " saved-maximized=" + debug_form(window.was_maximized);
  text += " moved=" + debug_form(window.moved);
  text += " same-window=" + debug_form(same);
  text += " actual-outer=" + debug_form(outer);
  text += " actual-placement=" + debug_form(placement);
  text += " zoomed=" + debug_form(zoomed);
  text += " iconic=" + debug_form(iconic);
  text += " dpi=" + to_decimal(dpi);
  diagnostics::log_event_string(diagnostics::Level::Debug, "windows", stage, std::nullopt,
                                std::move(text));
}

}  // namespace zavo::window_migration
