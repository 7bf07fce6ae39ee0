#pragma once
// Named kernel objects shared between processes: mutexes, auto-reset events and shared-memory
// sections. Names are Windows names ("Local\ZAVOShutdown-v1"); every backend accepts them.
// Unnamed events belong to one process; a thread can wait on them together with its window
// messages (WindowManager::wait_for_events_or_input).
//
// Thread safety: the factory may be used from any thread. A mutex is owned by the thread that
// waited for it and must be released on that thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace zavo::platform {

enum class WaitResult {
  Signaled,   // WAIT_OBJECT_0
  Abandoned,  // WAIT_ABANDONED: the mutex is now owned, its last owner ended without releasing
  Timeout,    // WAIT_TIMEOUT
  Failed,     // WAIT_FAILED
};

// No time limit.
inline constexpr std::optional<Duration> k_wait_forever = std::nullopt;

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;  // CloseHandle (a held mutex is abandoned)
  // WaitForSingleObject. On Failed, `last_error` says why.
  virtual WaitResult wait(std::optional<Duration> timeout) = 0;
  virtual Status<Win32Error> release() = 0;  // ReleaseMutex
  virtual Win32Error last_error() const = 0;
};

class Event {
 public:
  virtual ~Event() = default;            // CloseHandle
  virtual Status<Win32Error> set() = 0;  // SetEvent
  // WaitForSingleObject. On Failed, `last_error` says why.
  virtual WaitResult wait(std::optional<Duration> timeout) = 0;
  virtual Win32Error last_error() const = 0;
};

class NamedEvent : public Event {};

class SharedSection {
 public:
  virtual ~SharedSection() = default;  // UnmapViewOfFile + CloseHandle
  // The mapped view; writes are seen by every process that has the section open.
  virtual std::span<std::uint8_t> view() = 0;
};

// A security descriptor converted from SDDL text; freed (LocalFree) when dropped.
class SecurityDescriptor {
 public:
  virtual ~SecurityDescriptor() = default;
  // The SDDL text it was made from.
  virtual const std::string& sddl() const = 0;
};

// A section created with a security descriptor, holding no view: its creator writes the content
// once through a short-lived view, and other processes read it by name.
class SectionHandle {
 public:
  virtual ~SectionHandle() = default;  // CloseHandle
  // MapViewOfFile(FILE_MAP_WRITE) over bytes.size(), copy `bytes` to its start, then
  // UnmapViewOfFile (whose failure is ignored). Fails only when the view cannot be mapped.
  virtual Status<Win32Error> write(std::span<const std::uint8_t> bytes) = 0;
};

template <class T>
struct Created {
  std::unique_ptr<T> object;
  bool already_existed = false;  // GetLastError() == ERROR_ALREADY_EXISTS after the create
};

class KernelObjects {
 public:
  virtual ~KernelObjects() = default;
  // CreateMutexW(nullptr, FALSE, name).
  virtual Result<Created<NamedMutex>, Win32Error> create_mutex(std::string_view name) = 0;
  // OpenMutexW(SYNCHRONIZE, FALSE, name); k_error_file_not_found when no process holds the
  // mutex. The handle only shows that the mutex exists; it is not for waiting.
  virtual Result<std::unique_ptr<NamedMutex>, Win32Error> open_mutex(std::string_view name) = 0;
  // CreateEventW(nullptr, manual_reset, initial_state, name).
  virtual Result<Created<NamedEvent>, Win32Error> create_event(std::string_view name,
                                                               bool manual_reset,
                                                               bool initial_state) = 0;
  // CreateEventW(nullptr, manual_reset, initial_state, nullptr): an event of this process only.
  virtual Result<std::unique_ptr<Event>, Win32Error> create_unnamed_event(bool manual_reset,
                                                                          bool initial_state) = 0;
  // OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name); k_error_file_not_found when no
  // process holds the event.
  virtual Result<std::unique_ptr<NamedEvent>, Win32Error> open_event(std::string_view name) = 0;
  // CreateFileMappingW(INVALID_HANDLE_VALUE, ..., PAGE_READWRITE, size, name) + MapViewOfFile.
  // The section exists while some process holds it.
  virtual Result<Created<SharedSection>, Win32Error> create_section(std::string_view name,
                                                                    std::uint32_t size) = 0;

  // ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1). Backends without
  // access control lists keep the text only and protect by their own means (posix: mode 0600).
  virtual Result<std::unique_ptr<SecurityDescriptor>, Win32Error> security_descriptor_from_sddl(
      std::string_view sddl) = 0;
  // CreateFileMappingW(INVALID_HANDLE_VALUE, {descriptor, not inheritable}, PAGE_READWRITE, size,
  // name), no view mapped. `already_existed` as for create_section; the existing content is
  // left alone.
  virtual Result<Created<SectionHandle>, Win32Error> create_secured_section(
      std::string_view name, std::uint32_t size, const SecurityDescriptor& descriptor) = 0;
  // OpenFileMappingW(FILE_MAP_READ) + MapViewOfFile + a copy of the first `size` bytes;
  // k_error_file_not_found when no process holds the section.
  virtual Result<std::vector<std::uint8_t>, Win32Error> read_section(std::string_view name,
                                                                     std::uint32_t size) = 0;
};

}  // namespace zavo::platform
