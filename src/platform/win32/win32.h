#pragma once
// The win32 families: the real Windows calls, one thin function per call. This header includes
// no OS header; the sources do.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appearance.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kernel_objects.h"
#include "platform/processes.h"
#include "platform/tray.h"
#include "platform/window_manager.h"

namespace zavo::platform::win32 {

// UTF-8 to the UTF-16 of the Windows calls, and back (invalid input becomes U+FFFD).
std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view text);

// The calling thread's last error, as the families report it.
Win32Error system_error();

// A wait's time-out in the milliseconds of the wait calls: INFINITE without one, rounded up,
// and never INFINITE by accident.
std::uint32_t wait_milliseconds(std::optional<Duration> timeout);

// Command-line text for CreateProcessW: each argument quoted so that the C runtime's parser
// gives it back unchanged (backslashes before a quote doubled, quotes escaped).
std::wstring quote_argument(std::wstring_view argument);
std::wstring build_command_line(std::string_view program,
                                const std::vector<std::string>& arguments);

// The desktop's colour settings, one instance for the process.
Appearance& appearance();

class Win32Clock final : public Clock {
 public:
  Win32Clock();
  Instant now() override;
  std::uint64_t system_time() override;
  std::optional<CalendarTime> to_local_time(std::uint64_t filetime) override;
  void sleep(Duration duration) override;

 private:
  std::int64_t frequency_;
};

class Win32Environment final : public Environment {
 public:
  std::optional<std::string> variable(std::string_view name) override;
  std::uint32_t process_id() override;
  std::optional<std::string> executable_path() override;
  std::optional<std::string> windows_directory() override;
  std::optional<std::string> system_directory() override;
  Status<Win32Error> write_stdout(std::string_view text) override;
  void write_stderr(std::string_view text) override;
  std::optional<std::string> read_stdin_line() override;
  Result<std::optional<std::string>, Win32Error> read_stdin_line_checked() override;
  // SetConsoleCtrlHandler for CTRL_C_EVENT and CTRL_BREAK_EVENT; other events keep the default.
  // The handler runs on a system thread and cancels a pending standard-input read.
  Result<std::unique_ptr<InterruptWatch>, Win32Error> watch_interrupt(
      std::function<void()> on_interrupt) override;

 private:
  std::mutex out_mutex_;
  std::mutex in_mutex_;
};

// Ctrl+C for the process's own console (GenerateConsoleCtrlEvent), with Ctrl+C handling turned
// back on should the process have been started with it ignored.
Status<Win32Error> raise_console_interrupt();

class Win32Files final : public Files {
 public:
  char separator() const override { return '\\'; }
  std::string join(std::string_view base, std::string_view name) const override;
  std::optional<std::string> parent(std::string_view path) const override;
  std::string file_name(std::string_view path) const override;
  Result<std::string, Win32Error> full_path(std::string_view path) override;
  Result<std::string, Win32Error> final_path(std::string_view path) override;

  Result<std::string, Win32Error> read_file(std::string_view path) override;
  Result<std::string, Win32Error> read_file_at_most(std::string_view path,
                                                    std::uint64_t limit) override;
  Result<std::vector<DirectoryEntry>, Win32Error> list_directory(std::string_view path) override;
  Result<std::optional<FileIdentity>, Win32Error> identity(std::string_view path) override;
  bool exists(std::string_view path) override;
  bool is_regular_file(std::string_view path) override;

  Result<std::unique_ptr<WritableFile>, Win32Error> create_new(std::string_view path,
                                                               std::uint32_t share) override;
  Result<std::unique_ptr<WritableFile>, Win32Error> open_append(std::string_view path,
                                                                std::uint32_t share) override;
  Status<Win32Error> replace_file(std::string_view replaced, std::string_view replacement) override;
  Status<Win32Error> move_file(std::string_view from, std::string_view to,
                               bool replace_existing) override;
  Status<Win32Error> delete_file(std::string_view path) override;
  Status<Win32Error> truncate_file(std::string_view path, std::uint64_t size) override;
  Status<Win32Error> create_directory(std::string_view path) override;
  Status<Win32Error> remove_directory(std::string_view path) override;
};

// A kernel object of this backend that the multi-object waits take (its HANDLE).
class Win32Waitable {
 public:
  virtual ~Win32Waitable() = default;
  virtual void* native_handle() const = 0;
};

class Win32KernelObjects final : public KernelObjects {
 public:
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
};

// The window manager of the process (one registry of window procedures).
WindowManager& window_manager();

// The notification area and the tray's drawing.
Tray& tray();

class Win32Processes final : public Processes {
 public:
  Result<RunOutput, Win32Error> run(const RunRequest& request) override;
  Status<Win32Error> start_detached(const std::string& program,
                                    const std::vector<std::string>& arguments) override;
  bool is_running(std::uint32_t process_id) override;
};

}  // namespace zavo::platform::win32
