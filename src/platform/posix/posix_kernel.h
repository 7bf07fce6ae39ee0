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
// so the folder follows from the user's account alone and never from variables that some
// surroundings set and others do not (HOME, XDG_RUNTIME_DIR: missing or different under cron,
// sudo -u and remote shells), nor from a shared folder such as /dev/shm where another user could
// make the name first. It is "<home>/.zavo-run-<machine>", under the home the password database
// gives the user, named per machine since homes may be shared between machines. The home must be
// a folder of this user that nobody else may write to; the folder itself is made 0700 and
// refused when another user owns it or others may reach into it. Objects left there from before
// a reboot are held by nobody, so the next create starts them afresh.
Result<std::string, Win32Error> runtime_folder_in_home(const std::string& home, std::uint32_t uid);
// This machine's name for the folder: its machine id, else its host name.
std::string machine_name();
// Test harnesses that run programs side by side keep each group's named objects apart with
// this variable (an absolute path, held to the same rules); nothing else sets it.
inline constexpr const char* k_test_runtime_folder_variable = "ZAVO_TEST_RUNTIME_FOLDER";
// The folder in use without an explicit one (not created).
Result<std::string, Win32Error> default_runtime_folder();

}  // namespace zavo::platform::posix
