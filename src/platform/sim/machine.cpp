/*
 * Builds a simulated machine and keeps its processes. Every constructor ends in `set_up`, which
 * fills the shared Platform, starts the main process, gives it variables and folders, and then
 * attaches the further families. Each process gets a copy of the shared Platform with its own
 * environment and kernel objects put in. Which process a thread belongs to is a thread-local id
 * that `ProcessThread` swaps and restores.
 */
#include "platform/sim/machine.h"

#include "base/fatal.h"
#include "platform/sim/display_model.h"
#include "platform/sim/sim_appearance.h"
#include "platform/sim/sim_capture.h"
#include "platform/sim/sim_input.h"
#include "platform/sim/sim_network.h"
#include "platform/sim/sim_security.h"
#include "platform/sim/sim_session_events.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_tray.h"
#include "platform/sim/sim_window_manager.h"

namespace zavo::platform::sim {
namespace {

thread_local std::uint32_t this_thread_process = k_main_process_id;

}  // namespace

ProcessThread::ProcessThread(const VirtualProcess& process) : previous_(this_thread_process) {
  this_thread_process = process.id();
}

ProcessThread::~ProcessThread() {
  this_thread_process = previous_;
}

std::uint32_t calling_process_id() {
  return this_thread_process;
}

VirtualProcess::VirtualProcess(Machine& machine, std::uint32_t id, std::string executable_path)
    : id_(id), environment_(id, std::move(executable_path)), kernel_(machine.kernel(), id) {}

void VirtualProcess::kill() {
  {
    std::lock_guard<std::mutex> held(mutex_);
    if (!alive_) return;
    // The flag turns under the lock, so only the first kill reaches `terminate`, which runs with
    // the lock released.
    alive_ = false;
  }
  kernel_.terminate();
}

bool VirtualProcess::alive() {
  std::lock_guard<std::mutex> held(mutex_);
  return alive_;
}

Machine::Machine() : Machine(std::make_unique<VirtualClock>()) {}

Machine::Machine(Clock& clock) : time_(clock) {
  set_up();
}

// `own_clock_` is declared before `time_`, so the clock is in place when `time_` binds to it.
Machine::Machine(std::unique_ptr<VirtualClock> clock)
    : own_clock_(std::move(clock)), time_(*own_clock_) {
  set_up();
}

VirtualClock& Machine::clock() {
  if (time_.virtual_clock() == nullptr) fatal("this simulated machine runs on an outside clock");
  return *time_.virtual_clock();
}

void Machine::set_up() {
  shared_.clock = &time_.clock();
  shared_.files = &files_;
  shared_.processes = &programs_;
  // Holds the machine's mutex and then the process's own inside `alive`; an unknown id counts as
  // not running.
  programs_.set_process_lookup([this](std::uint32_t id) {
    std::lock_guard<std::mutex> held(mutex_);
    for (auto& process : processes_) {
      if (process->id() == id) return process->alive();
    }
    return false;
  });
  // Needs the shared pointers set above, since the new process copies them. `main_` is still null
  // during this call, so no variables are inherited.
  main_ = &start_process(k_main_executable);
  std::map<std::string, std::string> variables = {
      {"LOCALAPPDATA", "C:\\Users\\user\\AppData\\Local"},
      {"APPDATA", "C:\\Users\\user\\AppData\\Roaming"},
      {"USERPROFILE", "C:\\Users\\user"},
      {"TEMP", "C:\\Users\\user\\AppData\\Local\\Temp"},
      {"SystemRoot", "C:\\Windows"},
      {"windir", "C:\\Windows"},
  };
  main_->environment().set_variables(variables);
  for (const char* folder : {"C:\\Windows\\System32", "C:\\Users\\user\\AppData\\Local\\Temp",
                             "C:\\Users\\user\\AppData\\Roaming", "C:\\Program Files\\ZAVO"}) {
    files_.put_directory(folder);
  }
  install_further_families();
}

Machine::~Machine() {
  {
    std::lock_guard<std::recursive_mutex> held(extensions_mutex_);
    // Dropping the map's references first leaves `extension_order_` as the last holder, so each
    // pop below destroys one extension, newest first.
    extensions_.clear();
    while (!extension_order_.empty()) extension_order_.pop_back();
  }
  for (auto& process : processes_) process->kill();
}

void Machine::install_further_families() {
  // Families every machine has attach themselves here.
  attach_family<Security>(&Platform::security, &extension<SimSecurity>());
  attach_displays(*this);
  attach_window_manager(*this);
  attach_input(*this);
  attach_appearance(*this);
  attach_capture(*this);
  attach_session_events(*this);
  attach_shell(*this);
  attach_tray(*this);
  attach_network(*this);
}

Platform Machine::make_platform(VirtualProcess& process) {
  Platform platform = shared_;
  platform.environment = &process.environment();
  platform.kernel = &process.kernel();
  return platform;
}

void Machine::set_variable(std::string_view name, std::optional<std::string> value) {
  main_->environment().set_variable(name, std::move(value));
}

// The mutex is held from copying the shared Platform to storing the process; otherwise a family
// attached in between would miss it. The first process gets id 1000, the next 1004.
VirtualProcess& Machine::start_process(std::string executable_path) {
  std::lock_guard<std::mutex> held(mutex_);
  auto process =
      std::make_unique<VirtualProcess>(*this, next_process_id_, std::move(executable_path));
  next_process_id_ += 4;  // Windows process ids are multiples of four
  process->platform_ = make_platform(*process);
  if (main_ != nullptr) process->environment().set_variables(main_->environment().variables());
  processes_.push_back(std::move(process));
  return *processes_.back();
}

}  // namespace zavo::platform::sim
