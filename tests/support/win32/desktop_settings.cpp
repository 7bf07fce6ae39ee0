/*
 * Writes or deletes values in the current user's registry and tells the running windows that a
 * setting changed. The two steps are separate: writing a value broadcasts nothing.
 */
#include "support/win32/desktop_settings.h"

#include <windows.h>

#include <string>

namespace zavo::test::win32 {

namespace {

std::wstring wide(std::string_view text) {
  std::wstring out(text.size(), L'\0');
  // UTF-8 never needs more UTF-16 units than it has bytes, so the buffer is large enough; "é"
  // fills one of two and the rest is trimmed.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         out.data(), static_cast<int>(out.size()));
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return out;
}

}  // namespace

bool set_user_dword(std::string_view key, std::string_view name,
                    std::optional<std::uint32_t> value) {
  const std::wstring wide_key = wide(key);
  const std::wstring wide_name = wide(name);
  if (!value) {
    const LSTATUS status =
        RegDeleteKeyValueW(HKEY_CURRENT_USER, wide_key.c_str(), wide_name.c_str());
    // A value that was already absent counts as deleted.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  const DWORD data = *value;
  return RegSetKeyValueW(HKEY_CURRENT_USER, wide_key.c_str(), wide_name.c_str(), REG_DWORD, &data,
                         sizeof(data)) == ERROR_SUCCESS;
}

void announce_setting_change(std::wstring_view area) {
  // The copy supplies the terminator that a view may lack.
  const std::wstring text(area);
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 2000, nullptr);
}

}  // namespace zavo::test::win32
