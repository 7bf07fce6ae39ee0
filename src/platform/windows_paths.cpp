/*
 * Splits and joins Windows paths purely as text, taking either slash as a separator.
 */
#include "platform/windows_paths.h"

namespace zavo::platform::windows_paths {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

std::string join(std::string_view base, std::string_view name) {
  std::string out(base);
  // An empty base gets no separator, since adding one would turn a relative name into a rooted
  // path.
  if (!out.empty() && !is_separator(out.back())) out += '\\';
  while (!name.empty() && is_separator(name.front())) name.remove_prefix(1);
  out += name;
  return out;
}

std::optional<std::string> parent(std::string_view path) {
  // Three characters is the longest root ("C:\"), whose separator is not a trailing one.
  while (path.size() > 3 && is_separator(path.back())) path.remove_suffix(1);
  std::size_t at = path.find_last_of("\\/");
  if (at == std::string_view::npos || at + 1 == path.size()) return std::nullopt;
  std::string_view up = path.substr(0, at);
  // A bare "C:" would mean the drive's current folder, so the root gets its separator back.
  if (up.size() == 2 && up[1] == ':') return std::string(up) + "\\";
  if (up.empty()) return std::string("\\");
  return std::string(up);
}

std::string file_name(std::string_view path) {
  std::size_t at = path.find_last_of("\\/");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

}  // namespace zavo::platform::windows_paths
