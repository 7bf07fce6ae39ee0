// The JSON form of "display-overrides-v1.json".
#include <utility>

#include "base/result.h"
#include "config/geometry_json.h"
#include "config/overrides_store.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace zavo::config {
namespace {

// The position of a member in this table is the index read_overrides switches on, so the table and
// the switch must be changed together. The lists are optional, and one that is left out stays
// empty.
constexpr json::Member k_overrides_members[] = {
    {"version", json::Presence::Required},
    {"displays", json::Presence::Optional},
    {"refresh_rates", json::Presence::Optional},
};
constexpr json::RecordShape k_overrides_shape{"struct DisplayOverrides", k_overrides_members};

// Same pairing with the switch in read_override, where aspect_ratio takes the default branch. It
// must not be required, because the writer omits the key for an entry without a ratio.
constexpr json::Member k_override_members[] = {
    {"display_id", json::Presence::Required},
    {"diagonal_inches", json::Presence::Required},
    {"aspect_ratio", json::Presence::Nullable},
};
constexpr json::RecordShape k_override_shape{"struct DisplayOverride", k_override_members};

// Index 0 is the id; read_refresh treats any other index as the rate.
constexpr json::Member k_refresh_members[] = {
    {"display_id", json::Presence::Required},
    {"refresh_millihz", json::Presence::Required},
};
constexpr json::RecordShape k_refresh_shape{"struct DisplayRefreshOverride", k_refresh_members};

// Settles types and members, not values: a diagonal of 0 is read without complaint and refused
// later by validate_display_override.
json::Expected<DisplayOverride> read_override(json::Reader& reader) {
  DisplayOverride entry;
  auto done = json::read_record(reader, k_override_shape, [&](std::size_t i, json::Reader& r) {
    switch (i) {
      case 0:
        return json::store(r.read_string(), entry.display_id);
      case 1:
        return json::store(r.read_f64(), entry.diagonal_inches);
      default:
        return json::store(read_optional_aspect_ratio_json(r), entry.aspect_ratio);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return entry;
}

json::Expected<DisplayRefreshOverride> read_refresh(json::Reader& reader) {
  DisplayRefreshOverride entry;
  auto done = json::read_record(reader, k_refresh_shape, [&](std::size_t i, json::Reader& r) {
    if (i == 0) return json::store(r.read_string(), entry.display_id);
    return json::store(r.read_u32(), entry.refresh_millihz);
  });
  if (!done) return fail(std::move(done.error()));
  return entry;
}

// Reads each element of a list with `read_element`, appending it to `into`.
template <class T, class ReadElement>
json::Done read_list(json::Reader& reader, std::vector<T>& into, ReadElement read_element) {
  // Elements are appended as they are read, so a failure at the third leaves two in `into`. That
  // does no harm here, since read_overrides then returns the error and drops its partly filled
  // set.
  return json::read_array(reader, [&](json::Reader& element_reader) -> json::Done {
    auto element = read_element(element_reader);
    if (!element) return fail(std::move(element.error()));
    into.push_back(std::move(*element));
    return {};
  });
}

json::Expected<DisplayOverrides> read_overrides(json::Reader& reader) {
  DisplayOverrides overrides;
  auto done = json::read_record(reader, k_overrides_shape, [&](std::size_t i, json::Reader& r) {
    switch (i) {
      case 0:
        return json::store(r.read_u32(), overrides.version);
      case 1:
        return read_list(r, overrides.displays, read_override);
      default:
        return read_list(r, overrides.refresh_rates, read_refresh);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return overrides;
}

}  // namespace

// Reads the form alone. A document with version 7 parses, and validate_display_overrides is what
// refuses it, so callers must run both before using the values.
Result<DisplayOverrides> parse_display_overrides(std::string_view bytes) {
  json::Reader reader(bytes);
  auto overrides = json::read_document(reader, read_overrides);
  if (!overrides) return fail(overrides.error().text());
  return std::move(*overrides);
}

// An empty set gives an object with the version and an empty "displays" list. Entries are written
// in list order, so sorting is left to the setter.
std::string print_display_overrides_json(const DisplayOverrides& overrides) {
  json::Writer writer;
  writer.begin_object();
  writer.key("version");
  writer.u64(overrides.version);
  writer.key("displays");
  writer.begin_array();
  for (const DisplayOverride& entry : overrides.displays) {
    writer.begin_object();
    writer.key("display_id");
    writer.string(entry.display_id);
    writer.key("diagonal_inches");
    writer.f64(entry.diagonal_inches);
    if (entry.aspect_ratio) {
      writer.key("aspect_ratio");
      // Whatever shape this helper writes has to be one that read_optional_aspect_ratio_json
      // accepts, or a saved file would fail its next load.
      write_pixel_size_json(writer, *entry.aspect_ratio);
    }
    writer.end_object();
  }
  writer.end_array();
  // The key is left out when there are no rates; reading such a file gives the same empty list
  // back.
  if (!overrides.refresh_rates.empty()) {
    writer.key("refresh_rates");
    writer.begin_array();
    for (const DisplayRefreshOverride& entry : overrides.refresh_rates) {
      writer.begin_object();
      writer.key("display_id");
      writer.string(entry.display_id);
      writer.key("refresh_millihz");
      writer.u64(entry.refresh_millihz);
      writer.end_object();
    }
    writer.end_array();
  }
  writer.end_object();
  return writer.take();
}

}  // namespace zavo::config
