#pragma once
// The bundle of platform families a program or test runs on. Programs take
// `default_platform()`; tests build their own (a sim machine, or posix on a temporary folder)
// and pass it explicitly. Families a build does not provide are null.
namespace zavo::platform {

class Clock;
class Environment;
class Files;
class KernelObjects;
class Processes;
class Security;
class DisplayConfig;
class MonitorDevices;
class SoftwareDevices;
class Input;
class WindowManager;
class Appearance;
class Capture;
class SessionEvents;
class Shell;
class Tray;
class Network;

struct Platform {
  Clock* clock = nullptr;
  Environment* environment = nullptr;
  Files* files = nullptr;
  KernelObjects* kernel = nullptr;
  Processes* processes = nullptr;
  Security* security = nullptr;
  DisplayConfig* display_config = nullptr;
  MonitorDevices* monitor_devices = nullptr;
  SoftwareDevices* software_devices = nullptr;
  Input* input = nullptr;
  WindowManager* window_manager = nullptr;
  Appearance* appearance = nullptr;
  Capture* capture = nullptr;
  SessionEvents* session_events = nullptr;
  Shell* shell = nullptr;
  Tray* tray = nullptr;
  Network* network = nullptr;
};

// The platform of this build: win32 on Windows; posix plus the simulated machine on Linux.
Platform& default_platform();

}  // namespace zavo::platform
