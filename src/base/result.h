#pragma once
// Results of fallible operations. The error side is a message text or the subsystem's typed error.
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace zavo {

// A `std::expected` that may not be dropped: ignoring a result is a warning, hence an error.
// Everything else is `std::expected`'s own, and the two convert both ways.
template <class T, class E = std::string>
class [[nodiscard]] Result : public std::expected<T, E> {
 public:
  using std::expected<T, E>::expected;
  using std::expected<T, E>::operator=;

  constexpr Result() = default;
  constexpr Result(const std::expected<T, E>& other) : std::expected<T, E>(other) {}
  constexpr Result(std::expected<T, E>&& other) : std::expected<T, E>(std::move(other)) {}

  // Two results compare as their `std::expected`s do; without this the comparison of a value
  // with a result would take the other result for the value.
  template <class U, class G>
  friend constexpr bool operator==(const Result& x, const Result<U, G>& y) {
    return static_cast<const std::expected<T, E>&>(x) == static_cast<const std::expected<U, G>&>(y);
  }
};

// Success or an error, no value.
template <class E = std::string>
using Status = Result<void, E>;

template <class E>
[[nodiscard]] std::unexpected<std::decay_t<E>> fail(E&& error) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(error));
}

inline std::unexpected<std::string> fail(const char* text) {
  return std::unexpected<std::string>(std::string(text));
}

}  // namespace zavo
