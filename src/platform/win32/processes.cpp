#include <windows.h>

#include <mutex>

#include "platform/win32/unique_handle.h"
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
  std::optional<std::size_t> limit;
};

DWORD WINAPI read_pipe(void* parameter) {
  auto* reader = static_cast<PipeReader*>(parameter);
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    append_output(reader->data, std::string_view(buffer, got), reader->limit);
  }
  return 0;
}

// Waits for a reader and lets its handle go; a reader kept blocked by a grandchild that holds
// the pipe is cancelled.
void finish_reader(UniqueHandle& thread) {
  if (WaitForSingleObject(thread.get(), 5000) == WAIT_TIMEOUT) {
    CancelSynchronousIo(thread.get());
    WaitForSingleObject(thread.get(), INFINITE);
  }
  thread.reset();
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

namespace {

// The child's three standard handles and its process, made under the spawn lock so no other
// child inherits them. The write ends and the input go as the call returns: only the child
// keeps them, so the pipes end when it does.
struct StartedChild {
  UniqueHandle process;
  UniqueHandle thread;  // suspended until it is in the job
  UniqueHandle out_read;
  UniqueHandle err_read;
};

Result<StartedChild, Win32Error> create_child(const RunRequest& request,
                                              const std::wstring& application,
                                              std::wstring& command_line) {
  std::lock_guard<std::mutex> held(spawn_mutex());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  StartedChild child;
  UniqueHandle out_write, err_write;
  if (!CreatePipe(child.out_read.out(), out_write.out(), &inheritable, 0) ||
      !CreatePipe(child.err_read.out(), err_write.out(), &inheritable, 0)) {
    return fail(system_error());
  }
  SetHandleInformation(child.out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child.err_read.get(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_input) return fail(system_error());
  // Only the three standard handles are handed on, whatever else is inheritable meanwhile.
  InheritedHandles inherited({null_input.get(), out_write.get(), err_write.get()});
  if (auto prepared = inherited.prepare(); !prepared) return fail(prepared.error());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_input.get();
  startup.StartupInfo.hStdOutput = out_write.get();
  startup.StartupInfo.hStdError = err_write.get();
  if (request.hide_window) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
  }
  startup.lpAttributeList = inherited.list();
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT |
                      (request.hide_window ? CREATE_NO_WINDOW : 0);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                      nullptr, nullptr, &startup.StartupInfo, &process)) {
    return fail(system_error());
  }
  child.process.reset(process.hProcess);
  child.thread.reset(process.hThread);
  return child;
}

}  // namespace

Result<RunOutput, Win32Error> Win32Processes::run(const RunRequest& request) {
  if (holds_nul(request.program, request.arguments)) return fail(k_error_invalid_parameter);
  std::wstring application = to_wide(request.program);
  std::wstring command_line = build_command_line(request.program, request.arguments);

  // The child runs in a job of its own, so a time-out ends whatever it started as well. It is
  // created suspended and joins the job before it can start anything.
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return fail(system_error());
  auto created = create_child(request, application, command_line);
  if (!created) return fail(created.error());
  StartedChild& child = *created;
  if (!AssignProcessToJobObject(job.get(), child.process.get())) {
    Win32Error error = system_error();
    TerminateProcess(child.process.get(), 1);
    WaitForSingleObject(child.process.get(), INFINITE);
    return fail(error);
  }
  ResumeThread(child.thread.get());
  child.thread.reset();

  // Both pipes are drained at once so a child that fills one cannot block on it. Every path
  // below waits for the readers before `out` and `err` go.
  PipeReader out{child.out_read.get(), {}, request.output_limit};
  PipeReader err{child.err_read.get(), {}, request.output_limit};
  UniqueHandle out_thread(CreateThread(nullptr, 0, read_pipe, &out, 0, nullptr));
  UniqueHandle err_thread(out_thread ? CreateThread(nullptr, 0, read_pipe, &err, 0, nullptr)
                                     : nullptr);
  if (!out_thread || !err_thread) {
    Win32Error error = system_error();
    TerminateJobObject(job.get(), 1);
    WaitForSingleObject(child.process.get(), INFINITE);
    if (out_thread) finish_reader(out_thread);
    return fail(error);
  }

  RunOutput output;
  if (WaitForSingleObject(child.process.get(), wait_milliseconds(request.timeout)) ==
      WAIT_TIMEOUT) {
    TerminateJobObject(job.get(), 1);
    WaitForSingleObject(child.process.get(), INFINITE);
    output.timed_out = true;
  }
  // Closing the job leaves what the child started running after a normal exit.
  job.reset();
  finish_reader(out_thread);
  finish_reader(err_thread);
  DWORD exit_code = 0;
  GetExitCodeProcess(child.process.get(), &exit_code);
  output.exit_code = exit_code;
  finish_output(out.data, request.output_limit);
  finish_output(err.data, request.output_limit);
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
  // Nobody waits for a detached child: its handles go at once.
  UniqueHandle thread(process.hThread), handle(process.hProcess);
  return {};
}

bool Win32Processes::is_running(std::uint32_t process_id) {
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  // Access denied: the process is there, only not ours to look at.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

}  // namespace zavo::platform::win32
