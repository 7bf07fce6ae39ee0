#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "base/text.h"
#include "platform/win32/win32.h"

namespace zavo::platform::win32 {
namespace {

// Console handles take UTF-16 through WriteConsoleW, so any text reaches the console intact;
// redirected handles (pipes, files) get the UTF-8 bytes.
Status<Win32Error> write_to(DWORD which, std::string_view text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE) return fail(static_cast<Win32Error>(GetLastError()));
  // A program started without the stream has nowhere to write: nothing is lost.
  if (handle == nullptr || text.empty()) return {};
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide = to_wide(text);
    std::size_t done = 0;
    while (done < wide.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr)) {
        return fail(static_cast<Win32Error>(GetLastError()));
      }
      if (written == 0) return fail(k_error_disk_full);
      done += written;
    }
    return {};
  }
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr)) {
      return fail(static_cast<Win32Error>(GetLastError()));
    }
    if (written == 0) return fail(k_error_disk_full);
    text.remove_prefix(written);
  }
  return {};
}

// Console control handlers are the process's: one watch at a time. The mutex is held while the
// callback runs, so a watch that goes is never called after.
std::mutex g_interrupt_mutex;
std::function<void()> g_on_interrupt;
std::atomic<bool> g_interrupted{false};
// The thread inside a standard-input read, for the handler to cancel it.
std::mutex g_reader_mutex;
HANDLE g_reader = nullptr;

BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  {
    std::lock_guard<std::mutex> held(g_interrupt_mutex);
    if (!g_on_interrupt) return FALSE;
    // The callback first: a read that this ends must find the interrupt already told.
    g_on_interrupt();
    g_interrupted = true;
  }
  // The read may only be about to begin: cancel until it has returned, for a second at most.
  for (int attempt = 0; attempt < 100; ++attempt) {
    {
      std::lock_guard<std::mutex> held(g_reader_mutex);
      if (g_reader == nullptr) break;
      CancelSynchronousIo(g_reader);
    }
    Sleep(10);
  }
  return TRUE;
}

class ConsoleInterruptWatch final : public InterruptWatch {
 public:
  ~ConsoleInterruptWatch() override {
    SetConsoleCtrlHandler(on_console_control, FALSE);
    std::lock_guard<std::mutex> held(g_interrupt_mutex);
    g_on_interrupt = nullptr;
    g_interrupted = false;
  }
};

// Names the calling thread as the one reading standard input while it lives.
class ReaderMark {
 public:
  ReaderMark() {
    HANDLE self = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    std::lock_guard<std::mutex> held(g_reader_mutex);
    g_reader = self;
  }
  ~ReaderMark() {
    std::lock_guard<std::mutex> held(g_reader_mutex);
    if (g_reader != nullptr) CloseHandle(g_reader);
    g_reader = nullptr;
  }
  ReaderMark(const ReaderMark&) = delete;
  ReaderMark& operator=(const ReaderMark&) = delete;
};

}  // namespace

Result<std::unique_ptr<InterruptWatch>, Win32Error> Win32Environment::watch_interrupt(
    std::function<void()> on_interrupt) {
  {
    std::lock_guard<std::mutex> held(g_interrupt_mutex);
    if (g_on_interrupt) return fail(k_error_already_exists);
    g_on_interrupt = std::move(on_interrupt);
    g_interrupted = false;
  }
  if (!SetConsoleCtrlHandler(on_console_control, TRUE)) {
    const auto error = static_cast<Win32Error>(GetLastError());
    std::lock_guard<std::mutex> held(g_interrupt_mutex);
    g_on_interrupt = nullptr;
    return fail(error);
  }
  return std::unique_ptr<InterruptWatch>(new ConsoleInterruptWatch());
}

Status<Win32Error> raise_console_interrupt() {
  SetConsoleCtrlHandler(nullptr, FALSE);
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
    return fail(static_cast<Win32Error>(GetLastError()));
  return {};
}

std::optional<std::string> Win32Environment::variable(std::string_view name) {
  std::wstring key = to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return GetLastError() == ERROR_SUCCESS ? std::optional<std::string>(std::string())
                                             : std::nullopt;
    }
    if (length < value.size()) {
      value.resize(length);
      return from_wide(value);
    }
    value.resize(length);  // the size needed, terminator included
  }
}

std::uint32_t Win32Environment::process_id() {
  return GetCurrentProcessId();
}

std::optional<std::string> Win32Environment::executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return from_wide(path);
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
}

namespace {

// GetWindowsDirectoryW and GetSystemDirectoryW: the length without the terminator, or the size
// needed with it when the buffer is too small.
std::optional<std::string> system_folder(UINT(WINAPI* call)(LPWSTR, UINT)) {
  std::wstring path(MAX_PATH, L'\0');
  UINT length = call(path.data(), static_cast<UINT>(path.size()));
  if (length == 0) return std::nullopt;
  if (length >= path.size()) {
    path.resize(length);
    length = call(path.data(), static_cast<UINT>(path.size()));
    if (length == 0 || length >= path.size()) return std::nullopt;
  }
  path.resize(length);
  return from_wide(path);
}

}  // namespace

std::optional<std::string> Win32Environment::windows_directory() {
  return system_folder(GetWindowsDirectoryW);
}

std::optional<std::string> Win32Environment::system_directory() {
  return system_folder(GetSystemDirectoryW);
}

Status<Win32Error> Win32Environment::write_stdout(std::string_view text) {
  std::lock_guard<std::mutex> held(out_mutex_);
  return write_to(STD_OUTPUT_HANDLE, text);
}

void Win32Environment::write_stderr(std::string_view text) {
  std::lock_guard<std::mutex> held(out_mutex_);
  (void)write_to(STD_ERROR_HANDLE, text);
}

std::optional<std::string> Win32Environment::read_stdin_line() {
  auto line = read_stdin_line_checked();
  if (!line) return std::nullopt;
  return std::move(*line);
}

Result<std::optional<std::string>, Win32Error> Win32Environment::read_stdin_line_checked() {
  std::lock_guard<std::mutex> held(in_mutex_);
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE) return fail(static_cast<Win32Error>(GetLastError()));
  // A process without standard input is at its end.
  if (handle == nullptr) return std::optional<std::string>();
  DWORD mode = 0;
  std::string line;
  bool any = false;
  const ReaderMark reading;
  if (g_interrupted) return fail(k_error_operation_aborted);
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide;
    for (;;) {
      wchar_t c = 0;
      DWORD got = 0;
      if (g_interrupted) return fail(k_error_operation_aborted);
      if (!ReadConsoleW(handle, &c, 1, &got, nullptr)) {
        return fail(static_cast<Win32Error>(GetLastError()));
      }
      if (got == 0) break;
      any = true;
      if (c == L'\n') break;
      wide.push_back(c);
    }
    line = from_wide(wide);
  } else {
    for (;;) {
      char c = 0;
      DWORD got = 0;
      if (g_interrupted) return fail(k_error_operation_aborted);
      if (!ReadFile(handle, &c, 1, &got, nullptr)) {
        const DWORD error = GetLastError();
        // The writer closed its end of the pipe: the end of input.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
        return fail(static_cast<Win32Error>(error));
      }
      if (got == 0) break;
      any = true;
      if (c == '\n') break;
      line.push_back(c);
    }
  }
  if (!any) return std::optional<std::string>();
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return std::optional<std::string>(std::move(line));
}

}  // namespace zavo::platform::win32
