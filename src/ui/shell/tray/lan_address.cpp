/*
 * Chooses one IPv4 address of this machine to show as text. The adapter list is read with a sizing
 * call and at most two reads; each usable address of an adapter that is up then becomes a
 * candidate, and the one with the smallest preference key wins. Having no address is an ordinary
 * result, carried as an empty optional through each layer, while a failed system call travels as
 * an error with its message already written.
 */
#include "ui/shell/tray/lan_address.h"

#include <tuple>
#include <vector>

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::ui::shell {
namespace {

// Gateways have to be asked for because the ranking depends on them; the skipped lists are not
// used here.
constexpr std::uint32_t k_lan_query_flags =
    platform::k_gaa_flag_skip_anycast | platform::k_gaa_flag_skip_multicast |
    platform::k_gaa_flag_skip_dns_server | platform::k_gaa_flag_include_gateways;
// The list is read into whole adapter entries.
constexpr std::uint32_t k_adapter_entry_bytes = 448;
// The size of an IPv4 socket address structure; a shorter entry cannot hold a complete one.
constexpr std::int32_t k_sockaddr_in_bytes = 16;

// One per unicast address; the adapter's own values are repeated in each of its candidates.
struct Candidate {
  Ipv4Address address{};
  std::uint32_t if_type = 0;
  std::uint32_t metric = 0;
  bool deprecated = false;
  bool has_gateway = false;
  bool has_physical_address = false;
};

// Neither unspecified, loopback, broadcast, link-local nor multicast.
bool is_usable(const Ipv4Address& a) {
  if (a == Ipv4Address{0, 0, 0, 0} || a == Ipv4Address{255, 255, 255, 255}) return false;
  if (a[0] == 127) return false;
  if (a[0] == 169 && a[1] == 254) return false;
  if (a[0] >= 224 && a[0] <= 239) return false;
  return true;
}

bool is_usable(const platform::SocketAddress& address) {
  return address.length >= k_sockaddr_in_bytes && address.family == platform::k_af_inet &&
         is_usable(address.ipv4);
}

// Affects the ranking only: an adapter of another type can still be chosen if nothing better is
// found.
bool is_common_lan_type(std::uint32_t if_type) {
  switch (if_type) {
    case platform::k_if_type_ethernet:
    case 62:
    case 69:
    case 117:
    case platform::k_if_type_ieee80211:
    case 243:
    case 244:
      return true;
    default:
      return false;
  }
}

// Unlike the ranking, this rules the adapter out entirely, even when it is the only one that is
// up.
bool is_skipped_type(std::uint32_t if_type) {
  return if_type == platform::k_if_type_ppp || if_type == platform::k_if_type_software_loopback ||
         if_type == platform::k_if_type_prop_virtual || if_type == platform::k_if_type_tunnel;
}

std::uint32_t big_endian(const Ipv4Address& a) {
  return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) |
         std::uint32_t{a[3]};
}

// Lower sorts first; false before true.
auto preference_key(const Candidate& c) {
  // Tuples compare field by field, so an earlier field settles the matter: an adapter with a
  // gateway and metric 50 beats one without a gateway and metric 5.
  return std::make_tuple(!c.has_gateway, !c.has_physical_address, !is_common_lan_type(c.if_type),
                         c.deprecated, c.metric, big_endian(c.address));
}

// Rounds up to a multiple of 448: 1000 becomes 3 * 448 = 1344. The sum is made in 64 bits so that
// it cannot wrap, and a result too large for 32 bits becomes the largest multiple that fits.
std::uint32_t whole_entries(std::uint32_t size) {
  const std::uint64_t rounded = (std::uint64_t{size} + k_adapter_entry_bytes - 1) /
                                k_adapter_entry_bytes * k_adapter_entry_bytes;
  return rounded > UINT32_MAX ? UINT32_MAX / k_adapter_entry_bytes * k_adapter_entry_bytes
                              : static_cast<std::uint32_t>(rounded);
}

// The list, or none when the machine has no adapter.
Result<std::optional<std::vector<platform::NetworkAdapter>>> read_adapters(
    platform::Network& network) {
  // With a size of 0 the expected answer is a buffer overflow that reports the size needed;
  // success here means there was nothing to return.
  auto sizing = network.get_adapters_addresses(platform::k_af_inet, k_lan_query_flags, 0);
  if (sizing.result == platform::k_error_no_data || sizing.result == platform::k_error_success)
    return std::nullopt;
  if (sizing.result != platform::k_error_buffer_overflow)
    return fail(adapter_error_text("Couldn\u2019t size the network adapter list", sizing.result));
  std::uint32_t size = sizing.size;
  // One more read when the list grew between the sizing and the read; a second growth is
  // reported rather than chased.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto read =
        network.get_adapters_addresses(platform::k_af_inet, k_lan_query_flags, whole_entries(size));
    if (read.result == platform::k_error_success) return std::move(read.adapters);
    if (read.result == platform::k_error_no_data) return std::nullopt;
    if (read.result != platform::k_error_buffer_overflow)
      return fail(adapter_error_text("Couldn\u2019t enumerate network adapters", read.result));
    // The overflow reports the new size, which the second attempt uses.
    size = read.size;
  }
  return fail(std::string("The network adapter list changed repeatedly while it was being read"));
}

}  // namespace

std::string adapter_error_text(std::string_view prefix, platform::Win32Error code) {
  return std::string(prefix) + ": " + platform::os_error_text(code);
}

std::string dotted_address(const Ipv4Address& address) {
  return to_decimal(std::uint32_t{address[0]}) + "." + to_decimal(std::uint32_t{address[1]}) + "." +
         to_decimal(std::uint32_t{address[2]}) + "." + to_decimal(std::uint32_t{address[3]});
}

Result<std::optional<Ipv4Address>> list_lan_addresses(platform::Network& network) {
  auto adapters = read_adapters(network);
  if (!adapters) return fail(std::move(adapters.error()));
  if (!*adapters) return std::nullopt;

  std::optional<Candidate> best;
  for (const auto& adapter : **adapters) {
    if (adapter.oper_status != platform::k_if_oper_status_up || is_skipped_type(adapter.if_type))
      continue;
    // Belongs to the whole adapter: one usable gateway marks each of its addresses.
    bool has_gateway = false;
    for (const auto& gateway : adapter.gateways) has_gateway = has_gateway || is_usable(gateway);
    for (const auto& unicast : adapter.unicast_addresses) {
      // Addresses still being checked for duplicates, or found to be duplicates, are dropped;
      // deprecated ones stay but rank lower.
      if (unicast.dad_state != platform::k_ip_dad_state_preferred &&
          unicast.dad_state != platform::k_ip_dad_state_deprecated)
        continue;
      if (!is_usable(unicast.address)) continue;
      Candidate candidate{
          unicast.address.ipv4, adapter.if_type,
          adapter.ipv4_metric,  unicast.dad_state == platform::k_ip_dad_state_deprecated,
          has_gateway,          adapter.physical_address_length != 0};
      // Strictly smaller only: on a tie the one found first stays.
      if (!best || preference_key(candidate) < preference_key(*best)) best = candidate;
    }
  }
  if (!best) return std::nullopt;
  return best->address;
}

LanAddressQuery lan_address_query(platform::Network& network) {
  // Holds the network by reference, so it must outlive the returned query. The adapters are read
  // anew on each call, which lets a later show pick up a changed network.
  return [&network]() -> Result<std::optional<std::string>> {
    auto chosen = list_lan_addresses(network);
    if (!chosen) return fail(std::move(chosen.error()));
    if (!*chosen) return std::nullopt;
    return dotted_address(**chosen);
  };
}

}  // namespace zavo::ui::shell
