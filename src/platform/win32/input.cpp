#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/win32/input_family.h"

namespace zavo::platform::win32 {
namespace {

// A hook procedure gets no word of its own, so each installed hook runs through its own
// trampoline: a fixed table of entry points, each bound to one slot.
constexpr std::size_t k_hook_slots = 32;

template <class Procedure>
struct HookSlot {
  HHOOK hook = nullptr;
  std::shared_ptr<Procedure> procedure;
};

template <class Procedure>
class HookTable {
 public:
  std::shared_ptr<Procedure> procedure(std::size_t slot, HHOOK& hook) {
    std::lock_guard<std::mutex> held(mutex_);
    hook = slots_[slot].hook;
    return slots_[slot].procedure;
  }
  std::optional<std::size_t> claim(Procedure procedure) {
    std::lock_guard<std::mutex> held(mutex_);
    for (std::size_t i = 0; i < k_hook_slots; ++i) {
      if (slots_[i].procedure) continue;
      slots_[i].procedure = std::make_shared<Procedure>(std::move(procedure));
      slots_[i].hook = nullptr;
      return i;
    }
    return std::nullopt;
  }
  void bind(std::size_t slot, HHOOK hook) {
    std::lock_guard<std::mutex> held(mutex_);
    slots_[slot].hook = hook;
  }
  // Frees the slot of `hook`; whether it was one of ours.
  bool release(HHOOK hook) {
    std::lock_guard<std::mutex> held(mutex_);
    for (auto& slot : slots_) {
      if (slot.hook != hook || !slot.procedure) continue;
      slot = {};
      return true;
    }
    return false;
  }
  void release_slot(std::size_t slot) {
    std::lock_guard<std::mutex> held(mutex_);
    slots_[slot] = {};
  }

 private:
  std::mutex mutex_;
  HookSlot<Procedure> slots_[k_hook_slots];
};

HookTable<MouseHookProcedure>& mouse_hooks() {
  static HookTable<MouseHookProcedure> table;
  return table;
}

HookTable<KeyboardHookProcedure>& keyboard_hooks() {
  static HookTable<KeyboardHookProcedure> table;
  return table;
}

LRESULT answer(HookAnswer answer, HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
  if (answer == HookAnswer::Swallow) return 1;
  return CallNextHookEx(hook, code, wparam, lparam);
}

template <std::size_t Slot>
LRESULT CALLBACK mouse_trampoline(int code, WPARAM wparam, LPARAM lparam) {
  HHOOK hook = nullptr;
  auto procedure = mouse_hooks().procedure(Slot, hook);
  if (!procedure || lparam == 0) return CallNextHookEx(hook, code, wparam, lparam);
  const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
  MouseHookEvent event;
  event.code = code;
  event.message = static_cast<std::uint32_t>(wparam);
  event.point = {record->pt.x, record->pt.y};
  event.mouse_data = record->mouseData;
  event.injected = (record->flags & LLMHF_INJECTED) != 0;
  event.time = record->time;
  event.extra_information = static_cast<std::uint64_t>(record->dwExtraInfo);
  return answer((*procedure)(event), hook, code, wparam, lparam);
}

template <std::size_t Slot>
LRESULT CALLBACK keyboard_trampoline(int code, WPARAM wparam, LPARAM lparam) {
  HHOOK hook = nullptr;
  auto procedure = keyboard_hooks().procedure(Slot, hook);
  if (!procedure || lparam == 0) return CallNextHookEx(hook, code, wparam, lparam);
  const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
  KeyboardHookEvent event;
  event.code = code;
  event.message = static_cast<std::uint32_t>(wparam);
  event.virtual_key = record->vkCode;
  event.time = record->time;
  return answer((*procedure)(event), hook, code, wparam, lparam);
}

template <std::size_t... Slots>
constexpr auto mouse_entries(std::index_sequence<Slots...>) {
  return std::array<HOOKPROC, sizeof...(Slots)>{&mouse_trampoline<Slots>...};
}
template <std::size_t... Slots>
constexpr auto keyboard_entries(std::index_sequence<Slots...>) {
  return std::array<HOOKPROC, sizeof...(Slots)>{&keyboard_trampoline<Slots>...};
}

template <class Procedure>
Result<HookHandle, Win32Error> install(HookTable<Procedure>& table,
                                       const std::array<HOOKPROC, k_hook_slots>& entries, int kind,
                                       Procedure procedure, InputModule module) {
  const auto slot = table.claim(std::move(procedure));
  if (!slot) return fail(Win32Error{ERROR_NOT_ENOUGH_MEMORY});
  HHOOK hook = SetWindowsHookExW(kind, entries[*slot], reinterpret_cast<HINSTANCE>(module), 0);
  if (hook == nullptr) {
    const Win32Error error = GetLastError();
    table.release_slot(*slot);
    return fail(error);
  }
  table.bind(*slot, hook);
  return reinterpret_cast<HookHandle>(hook);
}

Status<Win32Error> checked(BOOL ok) {
  if (ok) return {};
  return fail(Win32Error{GetLastError()});
}

class Win32Input final : public Input {
 public:
  Result<HookHandle, Win32Error> install_mouse_hook(MouseHookProcedure procedure,
                                                    InputModule module) override {
    static constexpr auto entries = mouse_entries(std::make_index_sequence<k_hook_slots>());
    return install(mouse_hooks(), entries, WH_MOUSE_LL, std::move(procedure), module);
  }

  Result<HookHandle, Win32Error> install_keyboard_hook(KeyboardHookProcedure procedure,
                                                       InputModule module) override {
    static constexpr auto entries = keyboard_entries(std::make_index_sequence<k_hook_slots>());
    return install(keyboard_hooks(), entries, WH_KEYBOARD_LL, std::move(procedure), module);
  }

  Status<Win32Error> remove_hook(HookHandle handle) override {
    HHOOK hook = reinterpret_cast<HHOOK>(handle);
    if (!UnhookWindowsHookEx(hook)) return fail(Win32Error{GetLastError()});
    if (!mouse_hooks().release(hook)) keyboard_hooks().release(hook);
    return {};
  }

  Status<Win32Error> send_mouse_input(const MouseInput& record) override {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = record.dx;
    input.mi.dy = record.dy;
    input.mi.mouseData = record.mouse_data;
    input.mi.dwFlags = record.flags;
    input.mi.time = 0;
    input.mi.dwExtraInfo = static_cast<ULONG_PTR>(record.extra_information);
    SetLastError(0);
    if (SendInput(1, &input, sizeof(INPUT)) == 1) return {};
    return fail(Win32Error{GetLastError()});
  }

  VirtualScreen virtual_screen() override {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  }

  Result<ScreenPoint, Win32Error> cursor_position() override {
    POINT point{};
    if (!GetCursorPos(&point)) return fail(Win32Error{GetLastError()});
    return ScreenPoint{point.x, point.y};
  }

  Status<Win32Error> set_cursor_position(ScreenPoint point) override {
    return checked(SetCursorPos(point.x, point.y));
  }

  Result<ScreenRect, Win32Error> clip_cursor_rect() override {
    RECT rect{};
    if (!GetClipCursor(&rect)) return fail(Win32Error{GetLastError()});
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
  }

  Status<Win32Error> clip_cursor(std::optional<ScreenRect> rect) override {
    if (!rect) return checked(ClipCursor(nullptr));
    const RECT clip{rect->left, rect->top, rect->right, rect->bottom};
    return checked(ClipCursor(&clip));
  }

  Status<Win32Error> register_raw_mouse(InputWindow window, std::uint32_t flags) override {
    RAWINPUTDEVICE device{};
    device.usUsagePage = 1;
    device.usUsage = 2;
    device.dwFlags = flags;
    device.hwndTarget = reinterpret_cast<HWND>(window);
    return checked(RegisterRawInputDevices(&device, 1, sizeof(device)));
  }

  RawMouseRead read_raw_mouse(RawInputHandle handle) override {
    static_assert(sizeof(RAWINPUTHEADER) == k_raw_input_header_size);
    static_assert(sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE) == k_raw_input_buffer_size);
    alignas(8) unsigned char buffer[k_raw_input_buffer_size] = {};
    UINT size = sizeof(buffer);
    RawMouseRead read;
    read.bytes = GetRawInputData(reinterpret_cast<HRAWINPUT>(handle), RID_INPUT, buffer, &size,
                                 sizeof(RAWINPUTHEADER));
    if (read.bytes == k_raw_input_error || read.bytes < sizeof(buffer)) return read;
    RAWINPUTHEADER header;
    RAWMOUSE mouse;
    std::memcpy(&header, buffer, sizeof(header));
    std::memcpy(&mouse, buffer + sizeof(header), sizeof(mouse));
    read.type = header.dwType;
    read.absolute = (mouse.usFlags & MOUSE_MOVE_ABSOLUTE) != 0;
    read.from_device = header.hDevice != nullptr;
    read.dx = mouse.lLastX;
    read.dy = mouse.lLastY;
    read.button_flags = mouse.usButtonFlags;
    return read;
  }

  std::int16_t async_key_state(std::uint32_t virtual_key) override {
    return GetAsyncKeyState(static_cast<int>(virtual_key));
  }

  Result<std::array<std::uint8_t, 8>, NtStatus> random_bytes() override {
    std::array<std::uint8_t, 8> bytes{};
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes.data(), bytes.size(), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) return fail(static_cast<NtStatus>(status));
    return bytes;
  }

  Result<DesktopHandle, Win32Error> thread_desktop() override {
    HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    if (desktop == nullptr) return fail(Win32Error{GetLastError()});
    return reinterpret_cast<DesktopHandle>(desktop);
  }

  Result<DesktopHandle, Win32Error> open_input_desktop(std::uint32_t access) override {
    static_assert(k_desktop_readobjects == DESKTOP_READOBJECTS);
    HDESK desktop = OpenInputDesktop(0, FALSE, access);
    if (desktop == nullptr) return fail(Win32Error{GetLastError()});
    return reinterpret_cast<DesktopHandle>(desktop);
  }

  Status<Win32Error> desktop_name(DesktopHandle desktop, std::span<char16_t> buffer) override {
    DWORD needed = 0;
    return checked(
        GetUserObjectInformationW(reinterpret_cast<HDESK>(desktop), UOI_NAME, buffer.data(),
                                  static_cast<DWORD>(buffer.size() * sizeof(char16_t)), &needed));
  }

  Status<Win32Error> close_desktop(DesktopHandle desktop) override {
    return checked(CloseDesktop(reinterpret_cast<HDESK>(desktop)));
  }

  std::uint64_t tick_count() override { return GetTickCount64(); }
  std::int32_t message_time() override { return GetMessageTime(); }
};

}  // namespace

Input& input() {
  static Win32Input family;
  return family;
}

}  // namespace zavo::platform::win32
