#include <gtest/gtest.h>

#include "diagnostics/log.h"

namespace zavo::diagnostics {
namespace {

TEST(LogCallsBeforeInit, OnlyErrorsReachStandardError) {
  testing::internal::CaptureStderr();
  log_event(Level::Info, "cli", "startup", std::nullopt, "hello");
  log_event(Level::Warn, "cli", "startup", std::nullopt, "careful");
  log_event(Level::Error, "cli", "command", std::nullopt, "boom");
  log_event_string(Level::Error, "cli", "command", MappingSessionId{4242, 7}, "bang");
  log_event_fmt(Level::Error, "cli", "command", std::nullopt, "code ", 5, " ok=", true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ZAVO error [cli:command session=-]: boom\n"
            "ZAVO error [cli:command session=4242-7]: bang\n"
            "ZAVO error [cli:command session=-]: code 5 ok=true\n");
}

TEST(MappingSessionIdTest, DisplayFormAndSequenceFromOne) {
  EXPECT_EQ(to_string(MappingSessionId{4242, 7}), "4242-7");
  MappingSessionId first = new_mapping_session_id();
  MappingSessionId second = new_mapping_session_id();
  EXPECT_EQ(first.sequence, 1u);
  EXPECT_EQ(second.sequence, 2u);
  EXPECT_EQ(first.process_id, second.process_id);
}

}  // namespace
}  // namespace zavo::diagnostics
