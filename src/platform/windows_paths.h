#pragma once
// Windows path text, split and joined without touching a file: the one implementation the
// win32 backend and the simulated machine share, so both answer alike. Either separator is
// accepted; joining writes a backslash. A drive-relative form ("C:a") has no folder part and
// is its own file name, as the win32 backend has always treated it.
#include <optional>
#include <string>
#include <string_view>

namespace zavo::platform::windows_paths {

bool is_separator(char c);
// `base` and `name` joined with one separator; an empty base gives `name` without its leading
// separators.
std::string join(std::string_view base, std::string_view name);
// The folder part, trailing separators ignored; a root keeps its separator ("C:\a" -> "C:\",
// "\a" -> "\"). Nothing for a root itself or a path without a separator.
std::optional<std::string> parent(std::string_view path);
// What follows the last separator: empty when the path ends in one.
std::string file_name(std::string_view path);

}  // namespace zavo::platform::windows_paths
