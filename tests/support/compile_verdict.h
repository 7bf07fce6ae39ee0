#pragma once
// How the Windows smokes judge the shader compiler's answer. A compiler that lacks a feature
// says so (E_NOTIMPL and "not yet implemented"), which is the system's limit, not a fault of
// the program's texts; any other compile error is one, even beside such an answer.
#include <algorithm>
#include <string_view>

namespace zavo::testing {

// "file(3,1): warning X3206: ..." or "<source>:3:1: W5300: ...".
inline bool is_warning(std::string_view line) {
  if (line.find(": warning") != std::string_view::npos) return true;
  for (std::size_t at = line.find(": W"); at != std::string_view::npos;
       at = line.find(": W", at + 1)) {
    if (at + 3 < line.size() && line[at + 3] >= '0' && line[at + 3] <= '9') return true;
  }
  return false;
}

// Whether `source` defines the function `name` at its top level: a line that starts there and
// names it before its parameters.
inline bool defines_function(std::string_view source, std::string_view name) {
  std::size_t start = 0;
  while (start < source.size()) {
    const std::size_t end = std::min(source.find('\n', start), source.size());
    const std::string_view line = source.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    const std::size_t at = line.find(name);
    if (at != std::string_view::npos && at > 0 && line[at - 1] == ' ' &&
        line.substr(at + name.size()).starts_with("(")) {
      return true;
    }
  }
  return false;
}

// A function the compiler gave up on is not defined for its callers: "Function "f" is not
// defined." about a function `source` does define follows from the missing feature.
inline bool follows_from_an_abort(std::string_view line, std::string_view source) {
  constexpr std::string_view opening = "Function \"";
  constexpr std::string_view closing = "\" is not defined.";
  const std::size_t at = line.find(opening);
  if (source.empty() || at == std::string_view::npos || !line.ends_with(closing)) return false;
  const std::size_t from = at + opening.size();
  if (line.size() < from + closing.size()) return false;
  return defines_function(source, line.substr(from, line.size() - closing.size() - from));
}

// The answer of a compiler that lacks a feature and finds nothing else wrong: every line of its
// messages says what is not yet implemented, is a warning, or (given the program's `source`)
// names a function of it that the abort left undefined.
inline bool compiler_lacks_a_feature(std::string_view compile_error, std::string_view source = {}) {
  constexpr std::string_view prefix = "D3DCompile failed: HRESULT(0x80004001); ";
  if (!compile_error.starts_with(prefix)) return false;
  std::string_view messages = compile_error.substr(prefix.size());
  bool lacking = false;
  while (!messages.empty()) {
    const std::size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    messages = end == std::string_view::npos ? std::string_view() : messages.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.find("not yet implemented") != std::string_view::npos) {
      lacking = true;
    } else if (!is_warning(line) && !(lacking && follows_from_an_abort(line, source))) {
      return false;
    }
  }
  return lacking;
}

inline bool is_compile_error(std::string_view error) {
  return error.starts_with("D3DCompile ");
}

}  // namespace zavo::testing
