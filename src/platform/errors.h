#pragma once
// Windows error codes used across the seam, the system's message for a code, and the texts of
// failed Windows calls built from it.
//
// Every backend speaks Windows codes: the posix backend translates errno values into the
// Win32 code Windows would give for the same condition, so the core builds one text.
#include <cstdint>
#include <optional>
#include <string>

namespace zavo::platform {

using Win32Error = std::uint32_t;
using HResult = std::uint32_t;

inline constexpr Win32Error k_error_success = 0;
inline constexpr Win32Error k_error_invalid_function = 1;
inline constexpr Win32Error k_error_file_not_found = 2;
inline constexpr Win32Error k_error_path_not_found = 3;
inline constexpr Win32Error k_error_access_denied = 5;
inline constexpr Win32Error k_error_invalid_handle = 6;
inline constexpr Win32Error k_error_not_enough_memory = 8;
inline constexpr Win32Error k_error_gen_failure = 31;
inline constexpr Win32Error k_error_sharing_violation = 32;
inline constexpr Win32Error k_error_lock_violation = 33;
inline constexpr Win32Error k_error_handle_eof = 38;
inline constexpr Win32Error k_error_not_supported = 50;
inline constexpr Win32Error k_error_file_exists = 80;
inline constexpr Win32Error k_error_invalid_parameter = 87;
inline constexpr Win32Error k_error_broken_pipe = 109;
inline constexpr Win32Error k_error_disk_full = 112;
inline constexpr Win32Error k_error_insufficient_buffer = 122;
inline constexpr Win32Error k_error_invalid_name = 123;
inline constexpr Win32Error k_error_proc_not_found = 127;
inline constexpr Win32Error k_error_dir_not_empty = 145;
inline constexpr Win32Error k_error_bad_pathname = 161;
inline constexpr Win32Error k_error_already_exists = 183;
inline constexpr Win32Error k_error_filename_exceeds_range = 206;
inline constexpr Win32Error k_error_file_too_large = 223;
inline constexpr Win32Error k_error_more_data = 234;
inline constexpr Win32Error k_error_wait_timeout = 258;
inline constexpr Win32Error k_error_no_more_items = 259;
inline constexpr Win32Error k_error_directory = 267;
inline constexpr Win32Error k_error_not_owner = 288;
inline constexpr Win32Error k_error_operation_aborted = 995;
inline constexpr Win32Error k_error_not_found = 1168;
inline constexpr Win32Error k_error_invalid_owner = 1307;
inline constexpr Win32Error k_error_cancelled = 1223;
inline constexpr Win32Error k_error_unable_to_remove_replaced = 1175;
inline constexpr Win32Error k_error_unable_to_move_replacement = 1176;
inline constexpr Win32Error k_error_unable_to_move_replacement_2 = 1177;
inline constexpr Win32Error k_error_timeout = 1460;
inline constexpr Win32Error k_error_not_enough_quota = 1816;
inline constexpr Win32Error k_error_cant_resolve_filename = 1921;

// A missing file or a missing folder on its way: both mean "nothing is there".
constexpr bool is_not_found(Win32Error code) {
  return code == k_error_file_not_found || code == k_error_path_not_found;
}

// The system's message for an HRESULT (FormatMessageW on Windows; the same English texts
// from a table elsewhere), or nothing when the system has none.
std::optional<std::string> system_error_message(HResult code);

constexpr HResult hresult_from_win32(Win32Error code) {
  return static_cast<std::int32_t>(code) <= 0 ? code : ((code & 0x0000FFFFu) | 0x80070000u);
}

// Texts for failed Windows calls, identical on every backend.
// The system's message for the code, trailing blanks and line breaks removed; empty when the
// system has none.
std::string system_message_text(HResult code);
// "<message> (0x8007XXXX)", or "0x8007XXXX" alone when the system has no message.
std::string hresult_text(HResult code);
inline std::string win32_error_text(Win32Error code) {
  return hresult_text(hresult_from_win32(code));
}
// How a Windows error code reads where it is shown or logged: "<message> (os error N)", with
// "Unknown error" when the system has no message.
std::string os_error_text(Win32Error code);

}  // namespace zavo::platform
