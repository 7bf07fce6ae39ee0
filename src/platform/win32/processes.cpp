#include <windows.h>

#include <mutex>

#include "platform/win32/win32.h"

namespace zavo::platform::win32 {
namespace {

// Handles made inheritable for one child must not leak into another started at the same time.
std::mutex& spawn_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct PipeReader {
  HANDLE pipe = nullptr;
  std::string data;
};

DWORD WINAPI read_pipe(void* parameter) {
  auto* reader = static_cast<PipeReader*>(parameter);
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    reader->data.append(buffer, got);
  }
  return 0;
}

// Waits for a reader; a reader kept blocked by a grandchild that holds the pipe is cancelled.
void finish_reader(HANDLE thread) {
  if (WaitForSingleObject(thread, 5000) == WAIT_TIMEOUT) {
    CancelSynchronousIo(thread);
    WaitForSingleObject(thread, INFINITE);
  }
  CloseHandle(thread);
}

// The command line would end at it without a word.
bool holds_nul(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.find('\0') != std::string::npos) return true;
  for (const auto& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return true;
  }
  return false;
}

// A process attribute list naming the only handles a child may inherit.
class InheritedHandles {
 public:
  explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (ready_) DeleteProcThreadAttributeList(list());
  }
  Status<Win32Error> prepare() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return fail(system_error());
    ready_ = true;
    if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(system_error());
    }
    return {};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool ready_ = false;
};

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  // Commas, semicolons and equals signs are quoted too: some programs (explorer among them)
  // split their command line at them, and quoting changes nothing for the usual parse.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\",;=") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so they stay backslashes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring build_command_line(std::string_view program,
                                const std::vector<std::string>& arguments) {
  // The program name is not parsed for escapes: only quoted when it holds blanks.
  std::wstring line = to_wide(program);
  if (line.find_first_of(L" \t") != std::wstring::npos) line = L"\"" + line + L"\"";
  for (const std::string& argument : arguments) {
    line.push_back(L' ');
    line += quote_argument(to_wide(argument));
  }
  return line;
}

Result<RunOutput, Win32Error> Win32Processes::run(const RunRequest& request) {
  if (holds_nul(request.program, request.arguments)) return fail(k_error_invalid_parameter);
  std::wstring application = to_wide(request.program);
  std::wstring command_line = build_command_line(request.program, request.arguments);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  HANDLE null_input = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process{};
  // The child runs in a job of its own, so a time-out ends whatever it started as well. It is
  // created suspended and joins the job before it can start anything.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return fail(system_error());
  {
    std::lock_guard<std::mutex> held(spawn_mutex());
    auto close_all = [&] {
      for (HANDLE h : {out_read, out_write, err_read, err_write}) {
        if (h != nullptr) CloseHandle(h);
      }
      if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
    };
    if (!CreatePipe(&out_read, &out_write, &inheritable, 0) ||
        !CreatePipe(&err_read, &err_write, &inheritable, 0)) {
      Win32Error error = system_error();
      close_all();
      return fail(error);
    }
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null_input == INVALID_HANDLE_VALUE) {
      Win32Error error = system_error();
      close_all();
      CloseHandle(job);
      return fail(error);
    }
    // Only the three standard handles are handed on, whatever else is inheritable meanwhile.
    InheritedHandles inherited({null_input, out_write, err_write});
    if (auto prepared = inherited.prepare(); !prepared) {
      close_all();
      CloseHandle(job);
      return fail(prepared.error());
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input;
    startup.StartupInfo.hStdOutput = out_write;
    startup.StartupInfo.hStdError = err_write;
    if (request.hide_window) {
      startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
      startup.StartupInfo.wShowWindow = SW_HIDE;
    }
    startup.lpAttributeList = inherited.list();
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED |
                        EXTENDED_STARTUPINFO_PRESENT | (request.hide_window ? CREATE_NO_WINDOW : 0);
    if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        nullptr, nullptr, &startup.StartupInfo, &process)) {
      Win32Error error = system_error();
      close_all();
      CloseHandle(job);
      return fail(error);
    }
    // Only the child keeps the write ends, so the pipes end when it does.
    CloseHandle(out_write);
    CloseHandle(err_write);
    CloseHandle(null_input);
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    Win32Error error = system_error();
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    for (HANDLE h : {process.hThread, process.hProcess, out_read, err_read, job}) CloseHandle(h);
    return fail(error);
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  // Both pipes are drained at once so a child that fills one cannot block on it.
  PipeReader out{out_read, {}}, err{err_read, {}};
  HANDLE out_thread = CreateThread(nullptr, 0, read_pipe, &out, 0, nullptr);
  HANDLE err_thread =
      out_thread == nullptr ? nullptr : CreateThread(nullptr, 0, read_pipe, &err, 0, nullptr);
  if (out_thread == nullptr || err_thread == nullptr) {
    Win32Error error = system_error();
    TerminateJobObject(job, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (out_thread != nullptr) finish_reader(out_thread);
    CloseHandle(out_read);
    CloseHandle(err_read);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return fail(error);
  }

  RunOutput output;
  if (WaitForSingleObject(process.hProcess, wait_milliseconds(request.timeout)) == WAIT_TIMEOUT) {
    TerminateJobObject(job, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    output.timed_out = true;
  }
  // Closing the job leaves what the child started running after a normal exit.
  CloseHandle(job);
  finish_reader(out_thread);
  finish_reader(err_thread);
  CloseHandle(out_read);
  CloseHandle(err_read);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  output.exit_code = exit_code;
  output.standard_output = std::move(out.data);
  output.standard_error = std::move(err.data);
  return output;
}

Status<Win32Error> Win32Processes::start_detached(const std::string& program,
                                                  const std::vector<std::string>& arguments) {
  if (holds_nul(program, arguments)) return fail(k_error_invalid_parameter);
  std::wstring application = to_wide(program);
  std::wstring command_line = build_command_line(program, arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS,
                      nullptr, nullptr, &startup, &process)) {
    return fail(system_error());
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

bool Win32Processes::is_running(std::uint32_t process_id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  // Access denied: the process is there, only not ours to look at.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace zavo::platform::win32
