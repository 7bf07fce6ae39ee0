/*
 * Builds a table of pointers to the Windows implementations on the first call and returns that
 * same table afterwards. Some implementations are static objects inside the function, while others
 * are reached through accessors such as capture(), which keep their own instance. The table only
 * points at them, and callers share it by reference.
 */
#include "platform/platform.h"
#include "platform/win32/capture_family.h"
#include "platform/win32/display_families.h"
#include "platform/win32/input_family.h"
#include "platform/win32/network.h"
#include "platform/win32/security.h"
#include "platform/win32/session_events_family.h"
#include "platform/win32/shell.h"
#include "platform/win32/win32.h"

namespace zavo::platform {

// Windows: the real calls for every family this build has.
Platform& default_platform() {
  static win32::Win32Clock clock;
  static win32::Win32Environment environment;
  static win32::Win32Files files;
  static win32::Win32KernelObjects kernel;
  static win32::Win32Processes processes;
  static win32::Win32Security security;
  static win32::Win32Shell shell;
  static win32::Win32Network network;
  // Static initialisation runs the lambda once, even with concurrent first calls. The objects
  // above are static too, so they need no capture and their addresses stay valid after it returns.
  static Platform platform = [] {
    Platform p;
    p.clock = &clock;
    p.environment = &environment;
    p.files = &files;
    p.kernel = &kernel;
    p.processes = &processes;
    p.security = &security;
    p.display_config = &win32::display_config();
    p.monitor_devices = &win32::monitor_devices();
    p.software_devices = &win32::software_devices();
    p.input = &win32::input();
    p.window_manager = &win32::window_manager();
    p.appearance = &win32::appearance();
    p.capture = &win32::capture();
    p.session_events = &win32::session_events();
    p.shell = &shell;
    p.tray = &win32::tray();
    p.network = &network;
    return p;
  }();
  return platform;
}

}  // namespace zavo::platform
