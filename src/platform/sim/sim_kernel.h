#pragma once
// The simulated machine's named objects. One namespace serves every virtual process; each
// process opens objects through its own `ProcessKernelObjects`, which owns the handles, so
// killing a process abandons the mutexes it holds and closes its handles (an event or section
// nobody holds any more is gone). Names follow Windows: case-sensitive, "Local\" is the
// session's own namespace and "Global\" the machine's, a mutex and an event cannot share a name.
//
// Fault operations: the `k_kernel_...` constants below. A failed wait answers
// WaitResult::Failed with the code as last_error. Sections made with a security descriptor
// (sim_secured_sections.cpp) have operations of their own; the machine checks no access, but
// records each such section's SDDL.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel_objects.h"
#include "platform/sim/faults.h"
#include "platform/sim/machine_time.h"

namespace zavo::platform::sim {

inline constexpr FaultOperation k_kernel_create_mutex{"kernel.create_mutex"};
inline constexpr FaultOperation k_kernel_create_event{"kernel.create_event"};
inline constexpr FaultOperation k_kernel_open_event{"kernel.open_event"};
inline constexpr FaultOperation k_kernel_open_mutex{"kernel.open_mutex"};
inline constexpr FaultOperation k_kernel_create_section{"kernel.create_section"};
inline constexpr FaultOperation k_kernel_mutex_wait{"kernel.mutex_wait"};
inline constexpr FaultOperation k_kernel_mutex_release{"kernel.mutex_release"};
inline constexpr FaultOperation k_kernel_event_set{"kernel.event_set"};
inline constexpr FaultOperation k_kernel_event_wait{"kernel.event_wait"};
// Sections made with a security descriptor.
inline constexpr FaultOperation k_kernel_security_descriptor{"kernel.security_descriptor"};
inline constexpr FaultOperation k_kernel_create_secured_section{"kernel.create_secured_section"};
inline constexpr FaultOperation k_kernel_map_section_view{"kernel.map_section_view"};
inline constexpr FaultOperation k_kernel_read_section{"kernel.read_section"};

class KernelNamespace {
 public:
  KernelNamespace(MachineTime& time, Faults& faults);
  KernelNamespace(const KernelNamespace&) = delete;
  KernelNamespace& operator=(const KernelNamespace&) = delete;

  // True while some process holds an object of that name.
  bool exists(std::string_view name);
  // The bytes of a section (a copy), or nothing when no process holds it.
  std::optional<std::vector<std::uint8_t>> section_bytes(std::string_view name);
  // The SDDL a section held by some process was created with, if it was made with one.
  std::optional<std::string> section_sddl(std::string_view name);
  // The names of every object some process holds, in name order.
  std::vector<std::string> names();
  // Security descriptors made and not yet freed, by every process.
  std::size_t live_security_descriptors() const { return live_descriptors_.load(); }

  struct Object;
  struct HandleCore;

 private:
  friend class ProcessKernelObjects;
  friend class SimMutex;
  friend class SimEvent;
  friend class SimSection;
  void close(HandleCore& handle);  // with mutex_ held

  MachineTime& time_;
  Faults& faults_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<Object>> objects_;
  std::map<std::string, std::string, std::less<>> sddl_;  // guarded by mutex_
  std::atomic<std::size_t> live_descriptors_{0};
};

class ProcessKernelObjects final : public KernelObjects {
 public:
  ProcessKernelObjects(KernelNamespace& names, std::uint32_t process_id);
  ~ProcessKernelObjects() override;

  Result<Created<NamedMutex>, Win32Error> create_mutex(std::string_view name) override;
  Result<Created<NamedEvent>, Win32Error> create_event(std::string_view name, bool manual_reset,
                                                       bool initial_state) override;
  Result<std::unique_ptr<Event>, Win32Error> create_unnamed_event(bool manual_reset,
                                                                  bool initial_state) override;
  Result<std::unique_ptr<NamedEvent>, Win32Error> open_event(std::string_view name) override;
  Result<std::unique_ptr<NamedMutex>, Win32Error> open_mutex(std::string_view name) override;
  Result<Created<SharedSection>, Win32Error> create_section(std::string_view name,
                                                            std::uint32_t size) override;
  Result<std::unique_ptr<SecurityDescriptor>, Win32Error> security_descriptor_from_sddl(
      std::string_view sddl) override;
  Result<Created<SectionHandle>, Win32Error> create_secured_section(
      std::string_view name, std::uint32_t size, const SecurityDescriptor& descriptor) override;
  Result<std::vector<std::uint8_t>, Win32Error> read_section(std::string_view name,
                                                             std::uint32_t size) override;

  // The process ends: every handle closes, held mutexes are abandoned, and later calls fail.
  void terminate();
  std::size_t open_handle_count();

 private:
  struct Opened;
  Result<Opened, Win32Error> open_or_create(std::string_view name, int type, bool create,
                                            std::uint32_t size, bool manual_reset,
                                            bool initial_state);

  KernelNamespace& names_;
  const std::uint32_t process_id_;
  bool terminated_ = false;                                            // guarded by names_.mutex_
  std::vector<std::shared_ptr<KernelNamespace::HandleCore>> handles_;  // guarded likewise
};

}  // namespace zavo::platform::sim
