/*
 * Tests the machine-wide gate that lets one mapping session run at a time, using a simulated
 * machine. Acquiring it checks the requests, builds a security descriptor from the user's SID,
 * creates a named section and writes the session's displays into it as a fixed-size record. The
 * section's existence is the lock: it lasts until the gate is reset or its process ends. The tests
 * therefore look at the section by name after success, refusal and failure, and also count the
 * tokens and descriptors left open.
 */
#include "mapping/session_gate.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_security.h"
#include "support/error_of.h"

namespace zavo::mapping {
namespace {

namespace sim = platform::sim;

// The default mode is valid, so a test that passes just a connector can fail on the connector
// alone.
VirtualDisplayRequest request(std::uint32_t connector, VirtualMode mode = {2560, 1440, 60, 1}) {
  return {mode, connector};
}

// Reads four bytes with the lowest first, so 02 00 00 00 gives 2. The bytes are widened before the
// shift, which keeps the top one out of the sign bit of an int. The caller must make sure that
// offset + 3 is inside the span.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
         std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

class SessionGateTest : public testing::Test {
 protected:
  // Has to stay the first member, because the two references below are initialised from it in
  // declaration order.
  sim::Machine machine;
  sim::SimSecurity& security = machine.extension<sim::SimSecurity>();
  platform::Platform& platform = machine.platform();

  bool gate_exists() { return machine.kernel().exists(k_session_gate_name); }
  // Descriptors not yet freed. A count above zero after an acquire would mean that the call leaked
  // one.
  std::size_t live_descriptors() { return machine.kernel().live_security_descriptors(); }
};

TEST_F(SessionGateTest, WritesTheRecordInRequestOrder) {
  const std::vector<VirtualDisplayRequest> requests{request(4, {2560, 1440, 60, 1}),
                                                    request(1, {1920, 1080, 2997, 50})};
  auto gate = acquire_session_gate(platform, requests);
  ASSERT_TRUE(gate.has_value()) << gate.error();

  auto bytes = platform.kernel->read_section(k_session_gate_name, k_session_gate_record_size);
  ASSERT_TRUE(bytes.has_value());
  // A 16-byte header and room for 16 displays of 20 bytes: 16 + 16 * 20 = 336. The size does not
  // depend on how many displays are requested.
  ASSERT_EQ(bytes->size(), 336u);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "7GAZ");
  EXPECT_EQ(u32_at(*bytes, 4), 7u);
  EXPECT_EQ(u32_at(*bytes, 8), 2u);
  EXPECT_EQ(u32_at(*bytes, 12), 0u);
  // Connector 4 comes before connector 1, as in the request, so a record sorted by connector would
  // fail here.
  const std::uint32_t slots[2][5] = {{4, 2560, 1440, 60, 1}, {1, 1920, 1080, 2997, 50}};
  for (std::size_t slot = 0; slot < 2; ++slot) {
    for (std::size_t field = 0; field < 5; ++field) {
      // Five 4-byte fields make a slot. The refresh numerator of the second display, slot 1 and
      // field 3, is at 16 + 20 + 12 = 48 and holds 2997.
      EXPECT_EQ(u32_at(*bytes, 16 + 20 * slot + 4 * field), slots[slot][field])
          << "slot " << slot << " field " << field;
    }
  }
  // Two used slots end at 16 + 2 * 20 = 56. The unused ones must be zero up to the end of the
  // record.
  EXPECT_TRUE(std::all_of(bytes->begin() + 56, bytes->end(), [](auto b) { return b == 0; }));
  const auto encoded = make_session_gate_record(requests).encode();
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), encoded.begin(), encoded.end()));

  // The access list is protected from inherited entries and gives full access to the current user,
  // the local system, the local service account and the administrators.
  EXPECT_EQ(
      machine.kernel().section_sddl(k_session_gate_name),
      "D:P(A;;GA;;;" + std::string(sim::k_sim_user_sid) + ")(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)");
  // Checked while the gate is still held: the descriptor is needed to create the section, not to
  // keep it.
  EXPECT_EQ(live_descriptors(), 0u);

  gate->reset();
  EXPECT_FALSE(gate_exists());
}

TEST_F(SessionGateTest, ChecksTheRequestsInOrder) {
  // Connector 20 is out of range and also repeated, yet the count must be what is reported.
  std::vector<VirtualDisplayRequest> seventeen(17, request(20));
  const struct {
    const char* name;
    std::vector<VirtualDisplayRequest> requests;
    const char* error;
  } cases[] = {
      {"empty", {}, "at least one virtual display is required"},
      {"seventeen", seventeen, "at most 16 virtual displays are supported"},
      {"connector 16", {request(0), request(16)}, "connector index must be between 0 and 15"},
      {"two on 3", {request(3), request(3)}, "connector index 3 is duplicated"},
      // Unlike the plan check, the mode comes before the duplicate.
      {"two on 3, second mode bad",
       {request(3), request(3, {1920, 0, 60, 1})},
       "virtual dimensions must be between 1 and 16384"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto gate = acquire_session_gate(platform, c.requests);
    ASSERT_FALSE(gate.has_value());
    EXPECT_EQ(gate.error(), c.error);
    // A refused request must not leave the gate taken, or the next session would be locked out.
    EXPECT_FALSE(gate_exists());
  }
}

// The table follows the order in which acquiring needs the steps. A failure must also give back
// what the steps before it opened.
TEST_F(SessionGateTest, EachFailingStepGivesItsTextAndLeavesNoSection) {
  const struct {
    platform::sim::FaultOperation operation;
    const char* prefix;
  } cases[] = {
      {platform::sim::k_security_open_process_token, "OpenProcessToken: "},
      {platform::sim::k_security_get_token_information, "GetTokenInformation: "},
      {platform::sim::k_security_convert_sid_to_string, "ConvertSidToStringSidW: "},
      {platform::sim::k_kernel_security_descriptor, "security descriptor: "},
      {platform::sim::k_kernel_create_secured_section, "create session gate: "},
  };
  const std::vector<VirtualDisplayRequest> requests{request(0)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation.name());
    machine.faults().fail(c.operation, 1, platform::k_error_access_denied);
    const auto gate = acquire_session_gate(platform, requests);
    ASSERT_FALSE(gate.has_value());
    EXPECT_EQ(gate.error(), c.prefix + platform::win32_error_text(platform::k_error_access_denied));
    EXPECT_FALSE(gate_exists());
    // A token that was opened before a later step failed has to be closed again.
    EXPECT_EQ(security.open_tokens(), 0u);
    EXPECT_EQ(live_descriptors(), 0u);
    machine.faults().clear();
  }

  // By this step the section already exists, so the failure path has to close it. The error is a
  // fixed text without the system's reason, so it does not fit the table above.
  machine.faults().fail(platform::sim::k_kernel_map_section_view, 1,
                        platform::k_error_not_enough_memory);
  auto unmapped = acquire_session_gate(platform, requests);
  ASSERT_FALSE(unmapped.has_value());
  EXPECT_EQ(unmapped.error(), "map session gate failed");
  EXPECT_FALSE(gate_exists());
  EXPECT_EQ(live_descriptors(), 0u);

  // An unpaired surrogate is not valid UTF-16, so the SID cannot be turned into the text that the
  // descriptor needs.
  security.set_user_sid(u"S-1-5-21-\xD800");
  auto bad_sid = acquire_session_gate(platform, requests);
  ASSERT_FALSE(bad_sid.has_value());
  EXPECT_TRUE(bad_sid.error().starts_with("user SID: ")) << bad_sid.error();
  EXPECT_FALSE(gate_exists());
}

TEST_F(SessionGateTest, OneSessionAtATime) {
  const std::vector<VirtualDisplayRequest> first{request(4), request(1)};
  auto holder = acquire_session_gate(platform, first);
  ASSERT_TRUE(holder.has_value()) << holder.error();
  // Kept to show that the refused attempt below does not write over the holder's record.
  const auto before = platform.kernel->read_section(k_session_gate_name, 336);

  // Another process, with another plan.
  auto& other = machine.start_process().platform();
  // Connector 2 is not in the first plan. The refusal therefore comes from the gate being taken,
  // not from two sessions wanting the same connector.
  const std::vector<VirtualDisplayRequest> second_plan{request(2)};
  const auto second = acquire_session_gate(other, second_plan);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "another ZAVO mapping session is already running");
  EXPECT_EQ(platform.kernel->read_section(k_session_gate_name, 336), before);

  // Access denied is not "already running": it cannot be told from a missing privilege.
  machine.faults().fail(platform::sim::k_kernel_create_secured_section, 1,
                        platform::k_error_access_denied);
  EXPECT_TRUE(
      error_of(acquire_session_gate(other, second_plan)).starts_with("create session gate: "));

  holder->reset();
  auto next = acquire_session_gate(other, second_plan);
  ASSERT_TRUE(next.has_value()) << next.error();
  // Offset 16 is the connector of the first slot. It now reads 2, so the new holder wrote its own
  // record.
  EXPECT_EQ(u32_at(*platform.kernel->read_section(k_session_gate_name, 336), 16), 2u);
}

TEST_F(SessionGateTest, AGateLeftByAnEndedProcessIsReleased) {
  auto& holder = machine.start_process();
  const std::vector<VirtualDisplayRequest> requests{request(0)};
  auto gate = acquire_session_gate(holder.platform(), requests);
  ASSERT_TRUE(gate.has_value()) << gate.error();
  EXPECT_FALSE(acquire_session_gate(platform, requests).has_value());
  // The gate object is not reset first; ending its process is what must free the section.
  machine.kill(holder);
  EXPECT_TRUE(acquire_session_gate(platform, requests).has_value());
}

}  // namespace
}  // namespace zavo::mapping
