#pragma once
// A simulated Windows machine in one process, for tests and for the Linux programs' embedded
// default. It owns:
//
//   clock()      VirtualClock: time moves only by `advance(d)` or when something sleeps or
//                waits with a time limit (auto-advance, the default, jumps straight to the
//                end of a sleep; `set_auto_advance(false)` makes sleepers wait for `advance`).
//                A machine made on an outside clock (`Machine(clock)`, the Linux programs'
//                real one) runs every family on that clock instead, and has no virtual clock.
//   files()      SimFiles: an in-memory tree with Windows paths ("C:\..."), names compared
//                without regard to case, share modes, ReplaceFileW/MoveFileExW behaviour.
//                `put_file`, `put_directory` and `contents` set up and inspect it.
//   kernel()     KernelNamespace: the named mutexes, events and sections of every process.
//   programs()   SimProcesses: what programs do when run (scripted) and every request made.
//   faults()     Faults: "call k of operation X fails with code c", is delayed by a virtual
//                duration, or (writes) stores fewer bytes. Every sim family asks it before
//                each fallible call; see each family's header for its operation names.
//   processes    VirtualProcess: the main process (id 1000, the program under test) and any
//                started with `start_process`. Each has its own Environment and its own
//                KernelObjects handles; `kill` ends it: its mutexes are abandoned and its
//                handles closed.
//
// `platform()` is the main process's Platform; `process.platform()` another process's. Both
// share the machine's clock, files and programs. The families every process shares (the window
// manager, the security family) tell processes apart by the calling thread: a thread is the main
// process's unless a `ProcessThread` makes it one of another process's threads.
//
// Further families (displays, monitors, devices, the window manager, ...) live in their own
// files beside this one.
// A family's state is an extension of the machine: `machine.extension<T>()` creates one `T`
// (constructed from `Machine&`) on first use and keeps it for the machine's life; extensions
// are destroyed before the core families, newest first. The family then publishes its
// interface in every process's Platform with `attach_family(&Platform::member, pointer)`.
// Families that every machine has are installed in `Machine::install_further_families`
// (machine.cpp).
//
// Thread safety: every member may be called from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/faults.h"
#include "platform/sim/machine_time.h"
#include "platform/sim/sim_environment.h"
#include "platform/sim/sim_files.h"
#include "platform/sim/sim_kernel.h"
#include "platform/sim/sim_processes.h"
#include "platform/sim/virtual_clock.h"

namespace zavo::platform::sim {

class Machine;

inline constexpr std::uint32_t k_main_process_id = 1000;
inline constexpr const char* k_main_executable = "C:\\Program Files\\ZAVO\\zavo.exe";

class VirtualProcess {
 public:
  VirtualProcess(Machine& machine, std::uint32_t id, std::string executable_path);
  VirtualProcess(const VirtualProcess&) = delete;
  VirtualProcess& operator=(const VirtualProcess&) = delete;

  std::uint32_t id() const { return id_; }
  Platform& platform() { return platform_; }
  SimEnvironment& environment() { return environment_; }
  ProcessKernelObjects& kernel() { return kernel_; }
  // Ends the process: held mutexes are abandoned, every handle is closed.
  void kill();
  bool alive();

 private:
  friend class Machine;
  const std::uint32_t id_;
  SimEnvironment environment_;
  ProcessKernelObjects kernel_;
  Platform platform_;
  std::mutex mutex_;
  bool alive_ = true;
};

// Makes the calling thread a thread of `process` for the scope's life: the windows it creates
// are that process's, and its current process and token are that process's. Scopes nest; the
// one made last counts until it goes.
class ProcessThread {
 public:
  explicit ProcessThread(const VirtualProcess& process);
  ~ProcessThread();
  ProcessThread(const ProcessThread&) = delete;
  ProcessThread& operator=(const ProcessThread&) = delete;

 private:
  std::uint32_t previous_;
};

// The id of the process the calling thread belongs to: `k_main_process_id` outside any
// `ProcessThread`.
std::uint32_t calling_process_id();

class Machine {
 public:
  // On a virtual clock of its own.
  Machine();
  // On `clock`, which outlives the machine.
  explicit Machine(Clock& clock);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Platform& platform() { return main_->platform(); }
  // The virtual clock; a machine on an outside clock has none (a fatal error).
  VirtualClock& clock();
  MachineTime& time() { return time_; }
  Faults& faults() { return faults_; }
  SimFiles& files() { return files_; }
  KernelNamespace& kernel() { return kernel_; }
  SimProcesses& programs() { return programs_; }

  // Convenience for the common steps of a test.
  void advance(Duration duration) { clock().advance(duration); }
  // Sets a variable of the main process (and of processes started later), or removes it.
  void set_variable(std::string_view name, std::optional<std::string> value);

  VirtualProcess& main_process() { return *main_; }
  // A new process with the main process's variables. It lives until killed or the machine ends.
  VirtualProcess& start_process(std::string executable_path = k_main_executable);
  void kill(VirtualProcess& process) { process.kill(); }

  // Publishes a family in the Platform of every process, present and future, once: the
  // processes' threads read their Platform without a lock, so a family already there is never
  // written again, and a later attach gives back the one in place.
  template <class Family>
  Family* attach_family(Family* Platform::*member, Family* family) {
    std::lock_guard<std::mutex> held(mutex_);
    if (shared_.*member != nullptr) return shared_.*member;
    shared_.*member = family;
    for (auto& process : processes_) process->platform_.*member = family;
    return family;
  }

  template <class T>
  T& extension() {
    std::lock_guard<std::recursive_mutex> held(extensions_mutex_);
    auto found = extensions_.find(std::type_index(typeid(T)));
    if (found != extensions_.end()) return *static_cast<T*>(found->second.get());
    auto created = std::shared_ptr<T>(new T(*this));
    extensions_[std::type_index(typeid(T))] = created;
    extension_order_.push_back(created);
    return *created;
  }

 private:
  explicit Machine(std::unique_ptr<VirtualClock> clock);
  void set_up();
  void install_further_families();
  Platform make_platform(VirtualProcess& process);

  std::mutex mutex_;
  std::unique_ptr<VirtualClock> own_clock_;  // absent on an outside clock
  MachineTime time_;
  Faults faults_{time_.clock()};
  SimFiles files_{time_.clock(), faults_};
  KernelNamespace kernel_{time_, faults_};
  SimProcesses programs_{time_.clock(), faults_};
  Platform shared_;  // the machine-wide families every process sees
  std::vector<std::unique_ptr<VirtualProcess>> processes_;
  VirtualProcess* main_ = nullptr;
  std::uint32_t next_process_id_ = k_main_process_id;
  std::recursive_mutex extensions_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> extensions_;
  std::vector<std::shared_ptr<void>> extension_order_;
};

}  // namespace zavo::platform::sim
