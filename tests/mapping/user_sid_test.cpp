// The user's SID on Linux: the SID a Unix user maps to, through the same token steps.
#include <gtest/gtest.h>

#include "base/text.h"
#include "mapping/session_gate.h"
#include "platform/posix/security.h"

namespace zavo::mapping {
namespace {

TEST(PosixUserSid, IsTheUnixUserSid) {
  platform::posix::PosixSecurity security;
  const auto sid = current_user_sid(security);
  ASSERT_TRUE(sid.has_value()) << sid.error();
  ASSERT_TRUE(sid->starts_with("S-1-22-1-")) << *sid;
  const std::string uid = sid->substr(9);
  EXPECT_FALSE(uid.empty());
  EXPECT_EQ(uid.find_first_not_of("0123456789"), std::string::npos) << *sid;

  for (const std::uint32_t id : {0u, 1000u, 4294967295u}) {
    const auto text = security.sid_to_string(platform::posix::unix_user_sid(id));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(utf16_to_utf8(*text), "S-1-22-1-" + to_decimal(id));
  }
}

}  // namespace
}  // namespace zavo::mapping
