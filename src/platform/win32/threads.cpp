#include "platform/threads.h"

#include <windows.h>

#include "base/text.h"

namespace zavo::platform {

void set_current_thread_name(std::string_view name) {
  // SetThreadDescription is missing on older systems and in Wine builds: resolve it at run time.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description =
      reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description == nullptr) return;
  std::u16string wide = utf8_to_utf16(name);
  set_description(GetCurrentThread(), reinterpret_cast<PCWSTR>(wide.c_str()));
}

}  // namespace zavo::platform
