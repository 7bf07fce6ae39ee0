#include <windows.h>

#include "platform/dpi_awareness.h"

namespace zavo::platform {
namespace {

using ContextCall = BOOL(WINAPI*)(HANDLE);
using CurrentContext = HANDLE(WINAPI*)();
using AwarenessOf = int(WINAPI*)(HANDLE);

HANDLE context_value(INT_PTR value) {
  return reinterpret_cast<HANDLE>(value);
}

template <class F>
F resolve(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// DPI_AWARENESS_PER_MONITOR_AWARE, what both versions of per-monitor awareness report.
constexpr int k_per_monitor_awareness = 2;

}  // namespace

Status<Win32Error> set_per_monitor_dpi_awareness() {
  // Resolved at run time: older systems lack the calls, and the program must still start there
  // and report the failure.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) user32 = LoadLibraryW(L"user32.dll");
  if (user32 == nullptr) return fail(static_cast<Win32Error>(GetLastError()));
  const auto set_context = resolve<ContextCall>(user32, "SetProcessDpiAwarenessContext");
  if (set_context == nullptr) return fail(static_cast<Win32Error>(GetLastError()));
  const auto is_valid = resolve<ContextCall>(user32, "IsValidDpiAwarenessContext");
  const auto current = resolve<CurrentContext>(user32, "GetThreadDpiAwarenessContext");
  const auto awareness_of = resolve<AwarenessOf>(user32, "GetAwarenessFromDpiAwarenessContext");

  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, or DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE on a
  // system that does not know the second version (the same awareness without the newer
  // scaling of window parts).
  HANDLE wanted = context_value(-4);
  if (is_valid != nullptr && !is_valid(wanted) && is_valid(context_value(-3))) {
    wanted = context_value(-3);
  }
  if (set_context(wanted)) return {};
  const auto error = static_cast<Win32Error>(GetLastError());
  // The awareness can be set once per process; when a manifest or the system has already made
  // the process per-monitor aware, the call is refused although what it asks for holds.
  if (error == ERROR_ACCESS_DENIED && current != nullptr && awareness_of != nullptr &&
      awareness_of(current()) == k_per_monitor_awareness) {
    return {};
  }
  return fail(error);
}

}  // namespace zavo::platform
