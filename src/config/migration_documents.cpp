// The JSON forms of the older files' version header and of "config-v1.json".
#include <utility>

#include "base/result.h"
#include "config/geometry_json.h"
#include "config/group_json.h"
#include "config/migration.h"
#include "json/reader.h"
#include "json/record.h"

namespace zavo::config {
namespace {

constexpr json::Member k_header_members[] = {{"version", json::Presence::Required}};
// The final true lets the record skip other keys, so the version can be read from a file of any
// format whose top level has one.
constexpr json::RecordShape k_header_shape{"struct VersionHeader", k_header_members, true};

// The order matches the switch in parse_legacy_app_config: "version" is 0, and "sizing" is 3 and
// lands in the default case.
constexpr json::Member k_legacy_members[] = {
    {"version", json::Presence::Required},
    {"target_id", json::Presence::Nullable},
    {"reference_source", json::Presence::Nullable},
    {"sizing", json::Presence::Nullable},
};
constexpr json::RecordShape k_legacy_shape{"struct LegacyAppConfig", k_legacy_members};

}  // namespace

Result<VersionHeader> parse_version_header(std::string_view bytes) {
  json::Reader reader(bytes);
  auto header = json::read_document(reader, [](json::Reader& r) -> json::Expected<VersionHeader> {
    VersionHeader value;
    // The index is left unnamed because the table has a single member; a second one would need a
    // switch here.
    auto done = json::read_record(r, k_header_shape, [&](std::size_t, json::Reader& member) {
      return json::store(member.read_u32(), value.version);
    });
    if (!done) return fail(std::move(done.error()));
    return value;
  });
  if (!header) return fail(header.error().text());
  return *header;
}

// Stores the version without judging it; migrate_legacy_config has already checked through the
// header that it is 1.
Result<LegacyAppConfig> parse_legacy_app_config(std::string_view bytes) {
  json::Reader reader(bytes);
  auto legacy = json::read_document(reader, [](json::Reader& r) -> json::Expected<LegacyAppConfig> {
    LegacyAppConfig value;
    auto done = json::read_record(r, k_legacy_shape, [&](std::size_t i, json::Reader& member) {
      switch (i) {
        case 0:
          return json::store(member.read_u32(), value.version);
        case 1:
          return json::store(member.read_string(), value.target_id);
        case 2:
          // Shares the reader used for groups, so a change to the accepted forms of a reference
          // source also changes which version 1 files can be read.
          return json::store(read_reference_source_json(member), value.reference_source);
        default:
          return json::store(read_sizing_request_json(member), value.sizing);
      }
    });
    if (!done) return fail(std::move(done.error()));
    return value;
  });
  if (!legacy) return fail(legacy.error().text());
  return std::move(*legacy);
}

}  // namespace zavo::config
