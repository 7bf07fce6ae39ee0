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
#include <optional>
#include <string>

#include "platform/kernel_objects.h"

namespace zavo::platform::posix {

class PosixKernelObjects final : public KernelObjects {
 public:
  // The objects live in `folder`; without one, in the default runtime folder (below, read at
  // each call, so a process may move its namespace by setting the variable).
  explicit PosixKernelObjects(std::optional<std::string> folder = std::nullopt);

  Result<Created<NamedMutex>, Win32Error> create_mutex(std::string_view name) override;
  Result<Created<NamedEvent>, Win32Error> create_event(std::string_view name, bool manual_reset,
                                                       bool initial_state) override;
  Result<std::unique_ptr<Event>, Win32Error> create_unnamed_event(bool manual_reset,
                                                                  bool initial_state) override;
  Result<std::unique_ptr<NamedEvent>, Win32Error> open_event(std::string_view name) override;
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

// The default runtime folder (not created): $XDG_RUNTIME_DIR/zavo; with the variable unset,
// /run/user/<uid>/zavo when that is the user's private folder, else /dev/shm/zavo-<uid>. Fails,
// naming it, when the variable names a folder that is not ours alone.
Result<std::string, Win32Error> default_runtime_folder();
// The same choice for a given value of the variable, per-user folder and fallback.
Result<std::string, Win32Error> choose_runtime_folder(std::optional<std::string> variable,
                                                      const std::string& user_runtime,
                                                      const std::string& fallback);

}  // namespace zavo::platform::posix
