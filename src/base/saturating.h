#pragma once
// Integer arithmetic and conversions that stop at the ends of the result's range instead of
// wrapping: coordinates, counts and sizes near the limits stay ordered.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace zavo {

// `value` in To's range: below it the least, above it the most. A floating value is truncated
// toward zero and not-a-number gives 0. Besides the standard integers, From may be a wider
// integer the standard library does not list (the compiler's 128-bit one).
template <std::integral To, typename From>
constexpr To saturate_cast(From value) {
  constexpr To low = std::numeric_limits<To>::min();
  constexpr To high = std::numeric_limits<To>::max();
  if constexpr (std::floating_point<From>) {
    if (value != value) return 0;
    // The top bound rounds up to a power of two when it is not representable, so every value
    // below it converts.
    if (value <= static_cast<From>(low)) return low;
    if (value >= static_cast<From>(high)) return high;
  } else if constexpr (std::integral<From>) {
    if (std::cmp_less(value, low)) return low;
    if (std::cmp_greater(value, high)) return high;
  } else {
    if (value < static_cast<From>(low)) return low;
    if (value > static_cast<From>(high)) return high;
  }
  return static_cast<To>(value);
}

// `value` rounded half away from zero, in To's range; not-a-number gives 0.
template <std::integral To, std::floating_point From>
To saturating_round(From value) {
  return saturate_cast<To>(std::round(value));
}

// a + b in T's range; b may be of another integer type (an unsigned offset to a signed value).
template <std::integral T, std::integral U>
constexpr T saturating_add(T a, U b) {
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // `a` lies in range, so only the sign of `b` says which end the sum passed.
  return b > U{0} ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::unsigned_integral T>
constexpr T saturating_multiply(T a, std::type_identity_t<T> b) {
  T product{};
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return std::numeric_limits<T>::max();
}

}  // namespace zavo
