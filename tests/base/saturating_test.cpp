/*
 * Checks that casts, sums and products that leave the result type's range stop at its nearest end
 * instead of wrapping, and that results which fit come out exact. The inputs sit on or just past
 * the limits, in mixed signedness and width.
 */
#include "base/saturating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zavo {
namespace {

constexpr std::int32_t k_low = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t k_high = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t k_most = std::numeric_limits<std::uint64_t>::max();

TEST(Saturating, CastStopsAtTheEnds) {
  // Widened before the 1 is added, so 2147483648 really reaches the cast.
  EXPECT_EQ(saturate_cast<std::int32_t>(std::int64_t{k_high} + 1), k_high);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::int64_t{k_low} - 1), k_low);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::uint64_t{k_most}), k_high);
  EXPECT_EQ(saturate_cast<std::uint32_t>(-1), 0u);
  EXPECT_EQ(saturate_cast<std::uint32_t>(std::uint64_t{5}), 5u);
  // __int128 is not standard C++; __extension__ keeps pedantic builds quiet about it.
  __extension__ using Int128 = __int128;
  EXPECT_EQ(saturate_cast<std::int32_t>(Int128{1} << 100), k_high);
  EXPECT_EQ(saturate_cast<std::int32_t>(-(Int128{1} << 100)), k_low);
  EXPECT_EQ(saturate_cast<std::int32_t>(Int128{-7}), -7);
}

TEST(Saturating, CastOfAFloatingValue) {
  EXPECT_EQ(saturate_cast<std::int32_t>(-2.75), -2);  // toward zero
  EXPECT_EQ(saturate_cast<std::int32_t>(1e300), k_high);
  EXPECT_EQ(saturate_cast<std::int32_t>(-1e300), k_low);
  EXPECT_EQ(saturate_cast<std::int32_t>(std::nan("")), 0);
  EXPECT_EQ(saturate_cast<std::uint64_t>(-3.0), 0u);
  // This is 2^64, one past the range. k_most itself rounds up to it as a double, so a plain
  // "greater than k_most" check would let it through.
  EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709551616.0), k_most);
  // 2^64 - 2048, the largest double below 2^64, must convert exactly.
  EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709549568.0), 18446744073709549568u);
  EXPECT_EQ(saturate_cast<std::int64_t>(9223372036854775808.0),
            std::numeric_limits<std::int64_t>::max());
}

TEST(Saturating, AddAndMultiply) {
  EXPECT_EQ(saturating_add(k_high, 1), k_high);
  EXPECT_EQ(saturating_add(k_low, -1), k_low);
  EXPECT_EQ(saturating_add(k_high, -1), k_high - 1);
  // An unsigned offset to a negative value may pass zero and still fit.
  EXPECT_EQ(saturating_add(std::int32_t{-10}, std::uint64_t{15}), 5);
  EXPECT_EQ(saturating_add(k_low, std::uint64_t{k_most}), k_high);
  EXPECT_EQ(saturating_add(k_most - 1, std::uint64_t{2}), k_most);
  // (2^63 - 1) * 3 passes 2^64, while 2^31 * 2^32 below is 2^63 and fits.
  EXPECT_EQ(saturating_multiply(k_most / 2, 3), k_most);
  EXPECT_EQ(saturating_multiply(std::uint64_t{0}, k_most), 0u);
  EXPECT_EQ(saturating_multiply(std::uint64_t{1} << 31, std::uint64_t{1} << 32),
            std::uint64_t{1} << 63);
}

}  // namespace
}  // namespace zavo
