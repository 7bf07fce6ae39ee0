/*
 * Models the notification area, the drawing objects and menus behind a tray icon, and the painting
 * of windows. Drawing objects and menus live in one handle table, where a kind tag decides which
 * calls accept them; icons shown in the tray are kept apart, keyed by window and id. Window facts
 * come from the machine's window manager, which is called with this class's mutex released. A
 * taskbar must be set up before icons are accepted, and painting runs from invalidation through a
 * dispatched paint message to the recorded fills.
 */
#include "platform/sim/sim_tray.h"

#include <algorithm>

#include "platform/sim/machine.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::platform::sim {
namespace {

constexpr HResult k_e_fail = static_cast<HResult>(0x80004005);
// Both taskbar windows carry these ids, so they look owned by one other process.
constexpr std::uint32_t k_explorer_process = 4100;
constexpr std::uint32_t k_explorer_thread = 4104;

}  // namespace

SimTray::SimTray(Machine& machine) : machine_(machine), faults_(machine.faults()) {}

SimTray::Object SimTray::object_of(Kind kind) {
  Object object;
  object.kind = kind;
  return object;
}

// The caller must hold the mutex. Handles step by 4 and are not reused, so a stale handle fails
// its lookup instead of reaching a newer object.
std::uintptr_t SimTray::add(Object object) {
  const std::uintptr_t handle = next_handle_;
  next_handle_ += 4;
  objects_.emplace(handle, std::move(object));
  return handle;
}

bool SimTray::notify_icon(std::uint32_t message, const NotifyIconData& data) {
  std::optional<std::uint32_t> injected;
  // Each of these messages has its own fault. Setting focus and unknown messages have none, and go
  // straight to the checks below.
  switch (message) {
    case k_nim_add:
      injected = faults_.check(k_fault_nim_add);
      break;
    case k_nim_modify:
      injected = faults_.check(k_fault_nim_modify);
      break;
    case k_nim_delete:
      injected = faults_.check(k_fault_nim_delete);
      break;
    case k_nim_setversion:
      injected = faults_.check(k_fault_nim_setversion);
      break;
    default:
      break;
  }
  std::lock_guard<std::mutex> held(mutex_);
  const auto key = std::make_pair(data.window, data.id);
  const bool shown = icons_.contains(key);
  // These conditions apply to all messages: no injected fault, a taskbar present and the expected
  // structure size.
  bool accepted = !injected && taskbar_ != 0 && data.size == k_notify_icon_data_size;
  if (accepted) {
    switch (message) {
      case k_nim_add:
        // Adding an icon that is already shown is refused and leaves the stored data alone.
        accepted = !shown;
        if (accepted) icons_[key] = data;
        break;
      case k_nim_modify:
        accepted = shown;
        // The stored data is replaced as a whole, not merged field by field according to its
        // flags.
        if (accepted) icons_[key] = data;
        break;
      case k_nim_delete:
        accepted = shown;
        icons_.erase(key);
        break;
      case k_nim_setversion:
      case k_nim_setfocus:
        // Only the icon's presence is checked; its stored data stays unchanged, and what was sent
        // can be seen in the call log.
        accepted = shown;
        break;
      default:
        accepted = false;
    }
  }
  // Refused calls are logged too, with their outcome.
  calls_.push_back({message, data, accepted});
  return accepted;
}

Result<ScreenRect, HResult> SimTray::notify_icon_rect(WindowHandle window, std::uint32_t id) {
  if (auto injected = faults_.check(k_fault_notify_icon_get_rect)) {
    return fail(static_cast<HResult>(*injected));
  }
  std::lock_guard<std::mutex> held(mutex_);
  // One rectangle stands for all icons, so both it and the particular icon must exist.
  if (!icon_rect_ || !icons_.contains({window, id})) return fail(k_e_fail);
  return *icon_rect_;
}

DeviceContext SimTray::screen_device_context() {
  if (faults_.check(k_fault_get_dc)) return 0;
  std::lock_guard<std::mutex> held(mutex_);
  return add(object_of(Kind::ScreenContext));
}

void SimTray::release_screen_device_context(DeviceContext context) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(context);
  // A handle of another kind is left alone, so a bitmap or a paint context cannot be released this
  // way.
  if (found != objects_.end() && found->second.kind == Kind::ScreenContext) objects_.erase(found);
}

Result<DibSection, Win32Error> SimTray::create_dib_section(DeviceContext context,
                                                           const BitmapInfoHeader& header,
                                                           std::uint32_t usage) {
  if (auto injected = faults_.check(k_fault_create_dib_section)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  // Without a device context the colours of DIB_RGB_COLORS need none.
  auto found = objects_.find(context);
  if (context != 0 && (found == objects_.end() || found->second.kind != Kind::ScreenContext)) {
    return fail(k_error_invalid_handle);
  }
  // A negative height is allowed and means top-down rows; a width must be positive, and a height
  // of zero is refused.
  if (header.size != 40 || header.width <= 0 || header.height == 0 || header.planes != 1 ||
      header.bit_count != 32 || header.compression != k_bi_rgb || usage != k_dib_rgb_colors) {
    return fail(k_error_invalid_parameter);
  }
  Object bitmap = object_of(Kind::Bitmap);
  if (!dib_without_storage_) {
    // One 32-bit element is held per pixel, so 16 by -16 gives 256 zeroed elements.
    bitmap.pixels.assign(std::size_t(header.width) * std::size_t(std::abs(header.height)), 0);
  }
  const std::uintptr_t handle = add(std::move(bitmap));
  // The pointer is taken from the stored object, after the move, because the caller draws through
  // it and create_icon_indirect later reads the same buffer. Without storage the handle is still
  // valid but the pointer is null.
  auto& pixels = objects_.at(handle).pixels;
  return DibSection{handle, pixels.empty() ? nullptr : pixels.data()};
}

Result<BitmapHandle, Win32Error> SimTray::create_bitmap(std::int32_t width, std::int32_t height,
                                                        std::uint32_t planes,
                                                        std::uint32_t bits_per_pixel,
                                                        std::span<const std::uint8_t> bits) {
  if (auto injected = faults_.check(k_fault_create_bitmap)) return fail(*injected);
  if (width <= 0 || height <= 0 || planes != 1 || bits_per_pixel != 1) {
    return fail(k_error_invalid_parameter);
  }
  // Rows of a monochrome bitmap are padded to 16 bits.
  const std::size_t row = (std::size_t(width) + 15) / 16 * 2;
  // A width of 17 needs 4 bytes a row, so 16 rows need at least 64 bytes. The bits are only
  // measured, not kept.
  if (bits.size() < row * std::size_t(height)) return fail(k_error_invalid_parameter);
  std::lock_guard<std::mutex> held(mutex_);
  return add(object_of(Kind::Bitmap));
}

Result<IconHandle, Win32Error> SimTray::create_icon_indirect(const IconInfo& info) {
  if (auto injected = faults_.check(k_fault_create_icon_indirect)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  auto mask = objects_.find(info.mask);
  auto color = objects_.find(info.color);
  // Both handles must name live bitmaps; an icon without a colour bitmap is refused.
  if (mask == objects_.end() || mask->second.kind != Kind::Bitmap || color == objects_.end() ||
      color->second.kind != Kind::Bitmap) {
    return fail(k_error_invalid_parameter);
  }
  Object icon = object_of(Kind::Icon);
  // The pixels are copied, so the caller may delete both bitmaps once the icon exists.
  icon.pixels = color->second.pixels;
  return add(std::move(icon));
}

// Accepts bitmaps and brushes only. Icons, menus and contexts have their own ways out, and passing
// one here returns false and keeps it alive.
bool SimTray::delete_object(std::uintptr_t object) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(object);
  if (found == objects_.end() ||
      (found->second.kind != Kind::Bitmap && found->second.kind != Kind::Brush)) {
    return false;
  }
  objects_.erase(found);
  return true;
}

bool SimTray::destroy_icon(IconHandle icon) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(icon);
  if (found == objects_.end() || found->second.kind != Kind::Icon) return false;
  objects_.erase(found);
  return true;
}

Result<MenuHandle, Win32Error> SimTray::create_popup_menu() {
  if (auto injected = faults_.check(k_fault_create_popup_menu)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  return add(object_of(Kind::Menu));
}

Status<Win32Error> SimTray::append_menu(MenuHandle menu, std::uint32_t flags, std::uintptr_t id,
                                        std::string_view text) {
  if (auto injected = faults_.check(k_fault_append_menu)) return fail(*injected);
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(menu);
  if (found == objects_.end() || found->second.kind != Kind::Menu) {
    return fail(k_error_invalid_handle);
  }
  // A separator is stored with empty text, whatever the caller passed.
  found->second.items.push_back(
      {flags, id, (flags & k_mf_separator) != 0 ? std::string() : std::string(text)});
  return {};
}

bool SimTray::destroy_menu(MenuHandle menu) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(menu);
  if (found == objects_.end() || found->second.kind != Kind::Menu) return false;
  objects_.erase(found);
  return true;
}

std::uint32_t SimTray::track_popup_menu(MenuHandle menu, std::uint32_t flags, std::int32_t x,
                                        std::int32_t y, WindowHandle owner) {
  std::lock_guard<std::mutex> held(mutex_);
  // The attempt is logged before the menu is checked, so calls with a bad handle are visible too.
  tracks_.push_back({menu, flags, x, y, owner});
  auto found = objects_.find(menu);
  if (found == objects_.end() || found->second.kind != Kind::Menu) return 0;
  // Queued commands are handed out in order, one per call on a live menu: after 7 and 9 are
  // queued, three calls return 7, 9 and 0. The command is not matched against the menu's items.
  if (menu_choices_.empty()) return 0;
  const std::uint32_t chosen = menu_choices_.front();
  menu_choices_.pop_front();
  return chosen;
}

Status<Win32Error> SimTray::set_layered_window_attributes(WindowHandle window, ColorRef key,
                                                          std::uint8_t alpha, std::uint32_t flags) {
  if (auto injected = faults_.check(k_fault_set_layered_window_attributes)) {
    return fail(*injected);
  }
  auto& manager = machine_.extension<SimWindowManager>();
  // The window must already have the layered style; otherwise nothing is stored.
  if ((manager.window_ex_style(window) & k_ws_ex_layered) == 0) {
    return fail(k_error_invalid_parameter);
  }
  std::lock_guard<std::mutex> held(mutex_);
  canvases_[window].layered = SimLayered{key, alpha, flags};
  return {};
}

bool SimTray::invalidate_window(WindowHandle window, bool) {
  if (!machine_.extension<SimWindowManager>().is_window(window)) return false;
  std::lock_guard<std::mutex> held(mutex_);
  Canvas& canvas = canvases_[window];
  canvas.invalid = true;
  // Counts each request, even when the window was already waiting to be painted.
  ++canvas.invalidations;
  return true;
}

// Runs the drawing function against a temporary context. The lock is released around it because
// fill_rect takes the same mutex.
void SimTray::paint(WindowHandle window, const std::function<void(DeviceContext)>& draw) {
  DeviceContext context = 0;
  {
    std::lock_guard<std::mutex> held(mutex_);
    Canvas& canvas = canvases_[window];
    // Cleared before drawing, so an invalidation made during the drawing still leads to another
    // paint.
    canvas.invalid = false;
    canvas.fills.clear();
    ++canvas.paints;
    Object object = object_of(Kind::PaintContext);
    object.window = window;
    context = add(std::move(object));
  }
  draw(context);
  std::lock_guard<std::mutex> held(mutex_);
  // From here the context is unknown, and a fill_rect that kept it returns false.
  objects_.erase(context);
}

BrushHandle SimTray::create_solid_brush(ColorRef color) {
  std::lock_guard<std::mutex> held(mutex_);
  Object brush = object_of(Kind::Brush);
  brush.color = color;
  return add(std::move(brush));
}

bool SimTray::fill_rect(DeviceContext context, const ScreenRect& rect, BrushHandle brush) {
  std::lock_guard<std::mutex> held(mutex_);
  auto paint = objects_.find(context);
  auto fill = objects_.find(brush);
  if (paint == objects_.end() || paint->second.kind != Kind::PaintContext ||
      fill == objects_.end() || fill->second.kind != Kind::Brush) {
    return false;
  }
  // The colour is copied into the fill, so deleting the brush afterwards does not alter what was
  // recorded.
  canvases_[paint->second.window].fills.push_back({rect, fill->second.color});
  return true;
}

WindowHandle SimTray::make_taskbar() {
  auto& manager = machine_.extension<SimWindowManager>();
  SimForeignWindow bar;
  bar.process_id = k_explorer_process;
  bar.thread_id = k_explorer_thread;
  bar.class_name = u"Shell_TrayWnd";
  bar.normal = taskbar_setup_.rect;
  bar.dpi = taskbar_setup_.dpi;
  bar.dpi_awareness = taskbar_setup_.dpi_awareness;
  const WindowHandle taskbar = manager.add_foreign_window(bar);
  WindowHandle area = 0;
  if (taskbar_setup_.notification_area) {
    // Copying the taskbar's description gives the area the same process, thread and DPI values.
    SimForeignWindow notify = bar;
    notify.class_name = u"TrayNotifyWnd";
    notify.parent = taskbar;
    // The area runs from notify_left to the taskbar's right edge: a bar from (0, 1040) to (1920,
    // 1080) with notify_left 1700 gives (1700, 1040) to (1920, 1080).
    notify.normal = {taskbar_setup_.notify_left, taskbar_setup_.rect.top, taskbar_setup_.rect.right,
                     taskbar_setup_.rect.bottom};
    area = manager.add_foreign_window(notify);
  }
  std::lock_guard<std::mutex> held(mutex_);
  taskbar_ = taskbar;
  notification_area_ = area;
  return taskbar;
}

// Replaces the taskbar windows but keeps the icons and broadcasts nothing, unlike
// restart_explorer.
WindowHandle SimTray::set_up_taskbar(const SimTaskbar& taskbar) {
  auto& manager = machine_.extension<SimWindowManager>();
  WindowHandle old_taskbar = 0;
  WindowHandle old_area = 0;
  {
    std::lock_guard<std::mutex> held(mutex_);
    taskbar_setup_ = taskbar;
    // Zeroing the handles under the lock makes notify_icon refuse calls until the new taskbar is
    // in place.
    old_taskbar = std::exchange(taskbar_, 0);
    old_area = std::exchange(notification_area_, 0);
  }
  // The area goes before the taskbar that is its parent.
  if (old_area != 0) manager.vanish(old_area);
  if (old_taskbar != 0) manager.vanish(old_taskbar);
  return make_taskbar();
}

WindowHandle SimTray::restart_explorer() {
  auto& manager = machine_.extension<SimWindowManager>();
  WindowHandle old_taskbar = 0;
  WindowHandle old_area = 0;
  {
    std::lock_guard<std::mutex> held(mutex_);
    // The icons are lost with the old taskbar, so their owners have to add them again.
    icons_.clear();
    old_taskbar = std::exchange(taskbar_, 0);
    old_area = std::exchange(notification_area_, 0);
  }
  if (old_area != 0) manager.vanish(old_area);
  if (old_taskbar != 0) manager.vanish(old_taskbar);
  const WindowHandle taskbar = make_taskbar();
  // Sent last, so that a window answering it by adding its icon finds the new taskbar and is
  // accepted.
  manager.broadcast_registered_message("TaskbarCreated");
  return taskbar;
}

WindowHandle SimTray::taskbar() {
  std::lock_guard<std::mutex> held(mutex_);
  return taskbar_;
}

WindowHandle SimTray::notification_area() {
  std::lock_guard<std::mutex> held(mutex_);
  return notification_area_;
}

// An empty value makes notify_icon_rect fail.
void SimTray::set_icon_rect(std::optional<ScreenRect> rect) {
  std::lock_guard<std::mutex> held(mutex_);
  icon_rect_ = rect;
}

void SimTray::choose_menu_command(std::uint32_t command) {
  std::lock_guard<std::mutex> held(mutex_);
  menu_choices_.push_back(command);
}

void SimTray::set_dib_without_storage(bool without) {
  std::lock_guard<std::mutex> held(mutex_);
  dib_without_storage_ = without;
}

std::vector<SimNotifyCall> SimTray::notify_calls() {
  std::lock_guard<std::mutex> held(mutex_);
  return calls_;
}

std::optional<NotifyIconData> SimTray::shown_icon(WindowHandle window, std::uint32_t id) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = icons_.find({window, id});
  if (found == icons_.end()) return std::nullopt;
  return found->second;
}

// Returns an empty list for a destroyed menu as well as for an empty one.
std::vector<SimMenuItem> SimTray::menu_items(MenuHandle menu) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(menu);
  if (found == objects_.end()) return {};
  return found->second.items;
}

std::vector<SimMenuTrack> SimTray::menu_tracks() {
  std::lock_guard<std::mutex> held(mutex_);
  return tracks_;
}

std::vector<std::uint32_t> SimTray::icon_pixels(IconHandle icon) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = objects_.find(icon);
  if (found == objects_.end() || found->second.kind != Kind::Icon) return {};
  return found->second.pixels;
}

std::optional<SimLayered> SimTray::layered(WindowHandle window) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = canvases_.find(window);
  if (found == canvases_.end()) return std::nullopt;
  return found->second.layered;
}

std::uint64_t SimTray::invalidations(WindowHandle window) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = canvases_.find(window);
  return found == canvases_.end() ? 0 : found->second.invalidations;
}

bool SimTray::deliver_paint(WindowHandle window) {
  {
    std::lock_guard<std::mutex> held(mutex_);
    // A window that never painted has all of it to paint.
    auto found = canvases_.find(window);
    // Skips the paint only if the window has painted before and nothing was invalidated since.
    if (found != canvases_.end() && !found->second.invalid && found->second.paints != 0) {
      return false;
    }
  }
  auto& manager = machine_.extension<SimWindowManager>();
  if (!manager.is_window(window)) return false;
  // Dispatched with the lock released, because a handler that paints takes it. The invalid mark is
  // cleared by paint, not here, so a handler that does not paint leaves the request standing.
  manager.dispatch_message({window, k_wm_paint, 0, 0});
  return true;
}

std::vector<SimFill> SimTray::last_paint(WindowHandle window) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = canvases_.find(window);
  return found == canvases_.end() ? std::vector<SimFill>{} : found->second.fills;
}

std::uint64_t SimTray::paints(WindowHandle window) {
  std::lock_guard<std::mutex> held(mutex_);
  auto found = canvases_.find(window);
  return found == canvases_.end() ? 0 : found->second.paints;
}

// Counts handles still to be freed, for finding leaks. Paint contexts are left out because paint
// removes its own, while an unreleased screen context does count.
std::size_t SimTray::live_objects() {
  std::lock_guard<std::mutex> held(mutex_);
  return static_cast<std::size_t>(std::count_if(objects_.begin(), objects_.end(), [](auto& entry) {
    return entry.second.kind != Kind::PaintContext;
  }));
}

SimTray& attach_tray(Machine& machine) {
  SimTray& tray = machine.extension<SimTray>();
  machine.attach_family(&Platform::tray, static_cast<Tray*>(&tray));
  return tray;
}

}  // namespace zavo::platform::sim
