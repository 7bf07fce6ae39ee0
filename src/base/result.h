#pragma once
// Results of fallible operations. The error side is a message text or the subsystem's typed error.
#include <expected>
#include <string>
#include <utility>

namespace zavo {

template <class T, class E = std::string>
using Result = std::expected<T, E>;

// Success or an error, no value.
template <class E = std::string>
using Status = std::expected<void, E>;

template <class E>
[[nodiscard]] std::unexpected<std::decay_t<E>> fail(E&& error) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

inline std::unexpected<std::string> fail(const char* text) {
  return std::unexpected<std::string>(std::string(text));
}

}  // namespace zavo
