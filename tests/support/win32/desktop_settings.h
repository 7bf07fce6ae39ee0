#pragma once
// Changing the desktop's settings from a Windows test, as the system or the user would.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zavo::test::win32 {

// Writes a DWORD value under HKEY_CURRENT_USER, or deletes it; false when the write failed.
bool set_user_dword(std::string_view key, std::string_view name,
                    std::optional<std::uint32_t> value);
// Broadcasts WM_SETTINGCHANGE for `area` ("ImmersiveColorSet") to every top-level window.
void announce_setting_change(std::wstring_view area);

}  // namespace zavo::test::win32
