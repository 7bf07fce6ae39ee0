/*
 * Claims the machine-wide session gate and publishes the requested displays in it. Acquiring runs
 * in a fixed order: check the requests, encode the record, read the user's SID, build the access
 * descriptor from it, create the named section and write the record. Creating the section doubles
 * as the lock, because finding it already there means another session holds the gate. Each failure
 * returns a text naming what failed, and the caller owns the returned handle, whose lifetime is
 * the claim.
 */
#include "mapping/session_gate.h"

#include <algorithm>

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::mapping {
namespace {

constexpr std::size_t k_max_requests = k_session_gate_slots;
constexpr std::uint32_t k_max_connector = 15;

// Shifting the value puts the lowest byte first whatever the host's byte order: 2560 (0x0A00) is
// stored as 00 0A 00 00.
void put_u32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The text of a SID string the system handed back, refused when it is not valid UTF-16.
Result<std::string> strict_utf16_to_utf8(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate needs a low one right after it. The bounds test comes first, so a high
      // surrogate ending the text is refused rather than read past; a valid pair is skipped as a
      // whole.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return fail("invalid UTF-16: unpaired surrogate at unit " + to_decimal(std::uint64_t{i}));
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail("invalid UTF-16: unpaired surrogate at unit " + to_decimal(std::uint64_t{i}));
    }
  }
  return utf16_to_utf8(text);
}

}  // namespace

std::array<std::uint8_t, k_session_gate_record_size> SessionGateRecord::encode() const {
  std::array<std::uint8_t, k_session_gate_record_size> bytes{};
  std::copy(magic.begin(), magic.end(), bytes.begin());
  put_u32(&bytes[4], version);
  put_u32(&bytes[8], count);
  put_u32(&bytes[12], reserved);
  // Every slot is written, including the zero ones beyond the count, so the record has the same
  // size for one display or many. Slot 2's height, for example, lands 8 bytes after the header
  // plus two slot sizes.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::uint8_t* slot =
        &bytes[platform::k_session_gate_header_size + k_session_gate_slot_size * i];
    put_u32(slot + 0, slots[i].connector_index);
    put_u32(slot + 4, slots[i].width);
    put_u32(slot + 8, slots[i].height);
    put_u32(slot + 12, slots[i].refresh_numerator);
    put_u32(slot + 16, slots[i].refresh_denominator);
  }
  return bytes;
}

SessionGateRecord make_session_gate_record(std::span<const VirtualDisplayRequest> requests) {
  SessionGateRecord record;
  // Requests beyond the slot count would be dropped silently here, so the list must be checked
  // first; that check uses the same limit.
  const std::size_t count = std::min(requests.size(), k_session_gate_slots);
  record.count = static_cast<std::uint32_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& request = requests[i];
    record.slots[i] = {request.connector_index, request.mode.width, request.mode.height,
                       request.mode.refresh_numerator, request.mode.refresh_denominator};
  }
  return record;
}

Status<> check_virtual_display_requests(std::span<const VirtualDisplayRequest> requests) {
  if (requests.empty()) return fail("at least one virtual display is required");
  if (requests.size() > k_max_requests) {
    return fail("at most " + to_decimal(std::uint64_t{k_max_requests}) +
                " virtual displays are supported");
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& request = requests[i];
    if (request.connector_index > k_max_connector) {
      return fail("connector index must be between 0 and " + to_decimal(k_max_connector));
    }
    if (auto valid = virtual_display::validate_virtual_mode(request.mode); !valid) {
      return valid;
    }
    // Looks only at the requests before this one, so the later of two equals is the one that
    // fails: connectors 3, 5, 3 pass twice and stop at the third. For the first request the range
    // is empty.
    const bool duplicated =
        std::any_of(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const VirtualDisplayRequest& earlier) {
                      return earlier.connector_index == request.connector_index;
                    });
    if (duplicated) {
      return fail("connector index " + to_decimal(request.connector_index) + " is duplicated");
    }
  }
  return {};
}

Result<std::string> current_user_sid(platform::Security& security) {
  // Declared outside the block so that the SID outlives the token it was read from.
  platform::Sid sid;
  {
    auto token = security.open_process_token();
    if (!token) return fail("OpenProcessToken: " + platform::win32_error_text(token.error()));
    auto user = (*token)->user_sid();
    if (!user) return fail("GetTokenInformation: " + platform::win32_error_text(user.error()));
    sid = std::move(*user);
  }  // the token is closed here, before the conversion
  auto text = security.sid_to_string(sid);
  if (!text) return fail("ConvertSidToStringSidW: " + platform::win32_error_text(text.error()));
  auto utf8 = strict_utf16_to_utf8(*text);
  if (!utf8) return fail("user SID: " + utf8.error());
  return utf8;
}

std::string session_gate_sddl(std::string_view user_sid) {
  // The P flag keeps inherited entries out, so the four grants listed here are the whole access
  // list. The SID goes in unaltered and must already be in string form.
  std::string sddl = "D:P(A;;GA;;;";
  sddl += user_sid;
  sddl += ")(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)";
  return sddl;
}

Result<SessionGate> acquire_session_gate(platform::Platform& platform,
                                         std::span<const VirtualDisplayRequest> requests) {
  if (auto checked = check_virtual_display_requests(requests); !checked) {
    return fail(checked.error());
  }
  // Encoded before the section exists, so once it has been created only the write remains.
  const auto record = make_session_gate_record(requests).encode();

  auto user = current_user_sid(*platform.security);
  if (!user) return fail(user.error());

  // The descriptor lives until the end of this call, on every path.
  auto descriptor = platform.kernel->security_descriptor_from_sddl(session_gate_sddl(*user));
  if (!descriptor)
    return fail("security descriptor: " + platform::win32_error_text(descriptor.error()));

  // The section is exactly as large as the record. An existing section of this name is not an
  // error at this level; it shows up in the flag tested below.
  auto created = platform.kernel->create_secured_section(
      k_session_gate_name, static_cast<std::uint32_t>(record.size()), **descriptor);
  if (!created) return fail("create session gate: " + platform::win32_error_text(created.error()));
  if (created->already_existed) {
    // Dropping our handle leaves the running session's section and record as they are.
    return fail("another ZAVO mapping session is already running");
  }
  // On failure the new handle is released on return, so a failed start does not keep the gate
  // claimed.
  if (auto written = created->object->write(record); !written) {
    return fail("map session gate failed");
  }
  return std::move(created->object);
}

}  // namespace zavo::mapping
