#pragma once
// Named mutexes, auto-reset events and sections shared between real processes.
//
// Each named object is a small file in a runtime folder owned by the user (mode 0700; the files
// 0600), mapped into every process that holds the object. A holder keeps a shared lock on the
// file for as long as it holds the object, and the kernel drops that lock when the process
// ends however it ends, so a file nobody locks is a name nobody holds: the next create starts
// it afresh and an open reports it missing. Creates and opens serialise on the folder's own
// lock file. Mutexes are robust process-shared mutexes: the death of the holder, or its handle
// closed while held, shows the next waiter WaitResult::Abandoned.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/kernel_objects.h"

namespace zavo::platform::posix {

class PosixKernelObjects final : public KernelObjects {
 public:
  // The objects live in `folder`; without one, in the default runtime folder (below).
  explicit PosixKernelObjects(std::optional<std::string> folder = std::nullopt);

  Result<Created<NamedMutex>, Win32Error> create_mutex(std::string_view name) override;
  Result<Created<NamedEvent>, Win32Error> create_event(std::string_view name, bool manual_reset,
                                                       bool initial_state) override;
  Result<std::unique_ptr<Event>, Win32Error> create_unnamed_event(bool manual_reset,
                                                                  bool initial_state) override;
  Result<std::unique_ptr<NamedEvent>, Win32Error> open_event(std::string_view name) override;
  Result<std::unique_ptr<NamedMutex>, Win32Error> open_mutex(std::string_view name) override;
  Result<Created<SharedSection>, Win32Error> create_section(std::string_view name,
                                                            std::uint32_t size) override;
  // No access control lists here: the descriptor keeps its text, and the section is a plain
  // one protected by the folder's modes (posix_secured_sections.cpp).
  Result<std::unique_ptr<SecurityDescriptor>, Win32Error> security_descriptor_from_sddl(
      std::string_view sddl) override;
  Result<Created<SectionHandle>, Win32Error> create_secured_section(
      std::string_view name, std::uint32_t size, const SecurityDescriptor& descriptor) override;
  Result<std::vector<std::uint8_t>, Win32Error> read_section(std::string_view name,
                                                             std::uint32_t size) override;

  // The folder in use, made if missing; fails when it cannot be made or is not safely ours.
  Result<std::string, Win32Error> folder();

 private:
  std::optional<std::string> folder_;
};

// Every process of one user shares one namespace, as every program of a Windows session does,
// so the folder follows from the user id alone and never from variables that some surroundings
// set and others do not (XDG_RUNTIME_DIR is missing under cron, sudo -u and some remote
// shells): /dev/shm/zavo-<uid>, made 0700, and refused when another user owns it or others
// may reach into it.
std::string user_runtime_folder(std::uint32_t uid);
// Test harnesses that run programs side by side keep each group's named objects apart with
// this variable (an absolute path, held to the same rules); nothing else sets it.
inline constexpr const char* k_test_runtime_folder_variable = "ZAVO_TEST_RUNTIME_FOLDER";
// The folder in use without an explicit one (not created).
Result<std::string, Win32Error> default_runtime_folder();

}  // namespace zavo::platform::posix
