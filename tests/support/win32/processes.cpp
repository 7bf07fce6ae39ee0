/*
 * Opens a process for waiting only and waits on its handle; an open that fails for another reason,
 * such as denied access, reports false.
 */
#include "support/win32/processes.h"

#include <windows.h>

namespace zavo::platform::win32 {

bool process_ends_within(std::uint32_t pid, std::chrono::milliseconds wait) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // No process has that id any more.
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended =
      WaitForSingleObject(process, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

}  // namespace zavo::platform::win32
