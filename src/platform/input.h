#pragma once
// The input mapper's calls: low-level mouse and keyboard hooks for every thread of the desktop,
// mouse injection, the cursor and its clip, raw mouse input, key states, the input desktop,
// random bytes and the input clocks. Records carry the Windows values; failures carry the raw
// Windows code.
//
// A low-level hook runs on the thread that installed it, between that thread's messages: only
// while it peeks or waits for messages. Chains run last installed first; a swallow ends the
// event for every later hook and for the system.
//
// Thread safety: every member may be called from any thread; hooks are called on their
// installing thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "base/result.h"
#include "platform/errors.h"
#include "platform/screen_geometry.h"

namespace zavo::platform {

using HookHandle = std::uintptr_t;     // HHOOK
using InputWindow = std::uintptr_t;    // HWND; 0 is none
using InputModule = std::uintptr_t;    // HINSTANCE
using RawInputHandle = std::intptr_t;  // HRAWINPUT, the lParam of WM_INPUT
using NtStatus = std::uint32_t;
using DesktopHandle = std::uintptr_t;  // HDESK

// Mouse messages as the low-level hook reports them.
inline constexpr std::uint32_t k_wm_mouse_move = 0x0200;
inline constexpr std::uint32_t k_wm_lbutton_down = 0x0201;
inline constexpr std::uint32_t k_wm_lbutton_up = 0x0202;
inline constexpr std::uint32_t k_wm_lbutton_dblclk = 0x0203;
inline constexpr std::uint32_t k_wm_rbutton_down = 0x0204;
inline constexpr std::uint32_t k_wm_rbutton_up = 0x0205;
inline constexpr std::uint32_t k_wm_mbutton_down = 0x0207;
inline constexpr std::uint32_t k_wm_mbutton_up = 0x0208;
inline constexpr std::uint32_t k_wm_mouse_wheel = 0x020A;
inline constexpr std::uint32_t k_wm_xbutton_down = 0x020B;
inline constexpr std::uint32_t k_wm_xbutton_up = 0x020C;
inline constexpr std::uint32_t k_wm_mouse_hwheel = 0x020E;
// Key messages.
inline constexpr std::uint32_t k_wm_key_down = 0x0100;
inline constexpr std::uint32_t k_wm_key_up = 0x0101;
inline constexpr std::uint32_t k_wm_sys_key_down = 0x0104;
inline constexpr std::uint32_t k_wm_sys_key_up = 0x0105;

// MOUSEEVENTF_* of an injected mouse record.
inline constexpr std::uint32_t k_mouseeventf_move = 0x0001;
inline constexpr std::uint32_t k_mouseeventf_leftdown = 0x0002;
inline constexpr std::uint32_t k_mouseeventf_leftup = 0x0004;
inline constexpr std::uint32_t k_mouseeventf_rightdown = 0x0008;
inline constexpr std::uint32_t k_mouseeventf_rightup = 0x0010;
inline constexpr std::uint32_t k_mouseeventf_middledown = 0x0020;
inline constexpr std::uint32_t k_mouseeventf_middleup = 0x0040;
inline constexpr std::uint32_t k_mouseeventf_xdown = 0x0080;
inline constexpr std::uint32_t k_mouseeventf_xup = 0x0100;
inline constexpr std::uint32_t k_mouseeventf_wheel = 0x0800;
inline constexpr std::uint32_t k_mouseeventf_hwheel = 0x1000;
inline constexpr std::uint32_t k_mouseeventf_virtualdesk = 0x4000;
inline constexpr std::uint32_t k_mouseeventf_absolute = 0x8000;

// RegisterRawInputDevices flags.
inline constexpr std::uint32_t k_ridev_remove = 0x0001;
inline constexpr std::uint32_t k_ridev_inputsink = 0x0100;
// RAWINPUTHEADER.dwType.
inline constexpr std::uint32_t k_rim_type_mouse = 0;
inline constexpr std::uint32_t k_rim_type_keyboard = 1;
// The read GetRawInputData makes: a 48-byte RAWINPUT of a mouse, with a 24-byte header.
inline constexpr std::uint32_t k_raw_input_buffer_size = 48;
inline constexpr std::uint32_t k_raw_input_header_size = 24;
// UnhookWindowsHookEx of a handle that is no hook.
inline constexpr Win32Error k_error_invalid_hook_handle = 1404;
// GetRawInputData's failure value.
inline constexpr std::uint32_t k_raw_input_error = 0xFFFFFFFF;

// Virtual keys the mapper looks at.
inline constexpr std::uint32_t k_vk_lbutton = 0x01;
inline constexpr std::uint32_t k_vk_rbutton = 0x02;
inline constexpr std::uint32_t k_vk_mbutton = 0x04;
inline constexpr std::uint32_t k_vk_xbutton1 = 0x05;
inline constexpr std::uint32_t k_vk_xbutton2 = 0x06;
inline constexpr std::uint32_t k_vk_shift_left = 0xA0;
inline constexpr std::uint32_t k_vk_shift_right = 0xA1;
inline constexpr std::uint32_t k_vk_win_left = 0x5B;
inline constexpr std::uint32_t k_vk_win_right = 0x5C;
inline constexpr std::uint32_t k_vk_snapshot = 0x2C;
inline constexpr std::uint32_t k_vk_s = 0x53;

// OpenInputDesktop access: enumerate the desktop's windows (enough to read its name).
inline constexpr std::uint32_t k_desktop_readobjects = 0x0001;

// What a low-level mouse hook procedure is given: the hook code, the message and the
// MSLLHOOKSTRUCT (its LLMHF_INJECTED flag as `injected`).
struct MouseHookEvent {
  std::int32_t code = 0;
  std::uint32_t message = 0;
  ScreenPoint point;
  std::uint32_t mouse_data = 0;
  bool injected = false;
  std::uint32_t time = 0;
  std::uint64_t extra_information = 0;
  friend bool operator==(const MouseHookEvent&, const MouseHookEvent&) = default;
};

// What a low-level keyboard hook procedure is given: the hook code, the message and the
// KBDLLHOOKSTRUCT's virtual key and time stamp.
struct KeyboardHookEvent {
  std::int32_t code = 0;
  std::uint32_t message = 0;
  std::uint32_t virtual_key = 0;
  std::uint32_t time = 0;
  friend bool operator==(const KeyboardHookEvent&, const KeyboardHookEvent&) = default;
};

// A hook's answer: on to the next hook (CallNextHookEx), or swallowed (a non-zero result).
enum class HookAnswer { Pass, Swallow };

using MouseHookProcedure = std::function<HookAnswer(const MouseHookEvent&)>;
using KeyboardHookProcedure = std::function<HookAnswer(const KeyboardHookEvent&)>;

// One mouse INPUT record for SendInput; its time is always 0.
struct MouseInput {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t mouse_data = 0;
  std::uint32_t flags = 0;
  std::uint64_t extra_information = 0;
  friend bool operator==(const MouseInput&, const MouseInput&) = default;
};

// SM_XVIRTUALSCREEN, SM_YVIRTUALSCREEN, SM_CXVIRTUALSCREEN, SM_CYVIRTUALSCREEN.
struct VirtualScreen {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const VirtualScreen&, const VirtualScreen&) = default;
};

// What GetRawInputData gave: its return value (the bytes copied, or k_raw_input_error) and,
// when a whole mouse record came, the header's type and the RAWMOUSE fields the mapper reads.
struct RawMouseRead {
  std::uint32_t bytes = k_raw_input_error;
  std::uint32_t type = k_rim_type_mouse;
  bool absolute = false;  // MOUSE_MOVE_ABSOLUTE in usFlags
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint16_t button_flags = 0;
  bool from_device = true;  // the header names a device; injected input comes without one
  friend bool operator==(const RawMouseRead&, const RawMouseRead&) = default;
};

class Input {
 public:
  virtual ~Input() = default;

  // SetWindowsHookExW(WH_MOUSE_LL / WH_KEYBOARD_LL, procedure, module, 0): for every thread of
  // the desktop, run on the calling thread.
  virtual Result<HookHandle, Win32Error> install_mouse_hook(MouseHookProcedure procedure,
                                                            InputModule module) = 0;
  virtual Result<HookHandle, Win32Error> install_keyboard_hook(KeyboardHookProcedure procedure,
                                                               InputModule module) = 0;
  // UnhookWindowsHookEx.
  virtual Status<Win32Error> remove_hook(HookHandle hook) = 0;

  // SendInput with one mouse record: accepted, or the error of a record not inserted (0 when
  // the system set none).
  virtual Status<Win32Error> send_mouse_input(const MouseInput& input) = 0;
  virtual VirtualScreen virtual_screen() = 0;

  // GetCursorPos, SetCursorPos.
  virtual Result<ScreenPoint, Win32Error> cursor_position() = 0;
  virtual Status<Win32Error> set_cursor_position(ScreenPoint point) = 0;
  // GetClipCursor; ClipCursor (none lifts the clip: ClipCursor(NULL)).
  virtual Result<ScreenRect, Win32Error> clip_cursor_rect() = 0;
  virtual Status<Win32Error> clip_cursor(std::optional<ScreenRect> rect) = 0;

  // RegisterRawInputDevices for the generic-desktop mouse (usage page 1, usage 2) with these
  // flags and target window (0 for none).
  virtual Status<Win32Error> register_raw_mouse(InputWindow window, std::uint32_t flags) = 0;
  // GetRawInputData(handle, RID_INPUT) into a k_raw_input_buffer_size buffer with a
  // k_raw_input_header_size header.
  virtual RawMouseRead read_raw_mouse(RawInputHandle handle) = 0;

  // GetAsyncKeyState.
  virtual std::int16_t async_key_state(std::uint32_t virtual_key) = 0;
  // BCryptGenRandom with the system-preferred generator.
  virtual Result<std::array<std::uint8_t, 8>, NtStatus> random_bytes() = 0;
  // The desktop of the calling thread (GetThreadDesktop; never closed) and the desktop that
  // receives the user's input (OpenInputDesktop(0, FALSE, access); closed with
  // `close_desktop`).
  virtual Result<DesktopHandle, Win32Error> thread_desktop() = 0;
  virtual Result<DesktopHandle, Win32Error> open_input_desktop(std::uint32_t access) = 0;
  // GetUserObjectInformationW(desktop, UOI_NAME) into `buffer`, as far as the name and its
  // terminating zero fit.
  virtual Status<Win32Error> desktop_name(DesktopHandle desktop, std::span<char16_t> buffer) = 0;
  virtual Status<Win32Error> close_desktop(DesktopHandle desktop) = 0;
  // GetTickCount64; GetMessageTime of the calling thread's latest retrieved message.
  virtual std::uint64_t tick_count() = 0;
  virtual std::int32_t message_time() = 0;
};

}  // namespace zavo::platform
