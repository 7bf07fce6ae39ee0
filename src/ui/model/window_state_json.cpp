/*
 * Parses a JSON object into typed property values, then sets them on the model in a second step.
 * The record shapes are built at compile time from the property and row field tables, so the index
 * the record reader passes back is also an index into those tables. That index picks how a value
 * is parsed and which property it belongs to. An error at any depth is returned upwards at once
 * and ends the read.
 */
#include "ui/model/window_state_json.h"

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/record.h"

namespace zavo::ui {

namespace {

constexpr std::size_t k_property_count = std::size(k_window_properties);
constexpr std::size_t k_row_field_count = std::size(k_display_row_fields);

constexpr auto k_property_members = [] {
  std::array<json::Member, k_property_count> members{};
  for (std::size_t i = 0; i < k_property_count; ++i)
    members[i] = {k_window_properties[i].name, json::Presence::Optional};
  return members;
}();
constexpr json::RecordShape k_state_shape{"a window state", k_property_members};

constexpr auto k_row_members = [] {
  std::array<json::Member, k_row_field_count> members{};
  for (std::size_t i = 0; i < k_row_field_count; ++i)
    members[i] = {k_display_row_fields[i], json::Presence::Optional};
  return members;
}();
constexpr json::RecordShape k_row_shape{"struct DisplayRowData", k_row_members};

// Tells two failures apart: something other than a number gives the invalid type error, while a
// number neither branch accepts falls through to the invalid value error. With a 32-bit kind::Int,
// 2147483647 passes and 2147483648 falls through.
json::Expected<kind::Int> read_int(json::Reader& reader) {
  if (reader.peek() != json::Next::Number) return fail(reader.invalid_type("i32"));
  auto number = reader.read_number();
  if (!number) return fail(std::move(number.error()));
  using Limits = std::numeric_limits<kind::Int>;
  // The limit is cast to the unsigned type so that both sides compare unsigned; a negative number
  // arrives in its own field and needs only the lower bound.
  if (number->kind == json::Number::Kind::UnsignedInteger &&
      number->unsigned_value <= static_cast<std::uint64_t>(Limits::max()))
    return static_cast<kind::Int>(number->unsigned_value);
  if (number->kind == json::Number::Kind::NegativeInteger &&
      number->negative_value >= Limits::min())
    return static_cast<kind::Int>(number->negative_value);
  return fail(json::pending("invalid value: " + number->describe() + ", expected i32"));
}

json::Done read_row(json::Reader& reader, DisplayRowData& row) {
  return json::read_record(reader, k_row_shape, [&](std::size_t index, json::Reader& r) {
    // Each expansion compares index with i and then steps i, so the third field in the list
    // answers to index 2. The macro list must therefore keep the order of k_display_row_fields.
    std::size_t i = 0;
#define ZAVO_ROW_FIELD_READ(k, name)                  \
  if (index == i++) {                                 \
    if constexpr (std::is_same_v<kind::k, kind::Int>) \
      return json::store(read_int(r), row.name);      \
    else                                              \
      return json::store(r.read_string(), row.name);  \
  }
    ZAVO_DISPLAY_ROW_FIELDS(ZAVO_ROW_FIELD_READ)
#undef ZAVO_ROW_FIELD_READ
    return json::Done{};
  });
}

template <class T, class ReadOne>
json::Done read_list(json::Reader& reader, std::vector<T>& out, ReadOne read_one) {
  return json::read_array(reader, [&](json::Reader& r) {
    // A fresh element each time, so a member left out of one row does not inherit the value of the
    // row before.
    T element{};
    if (auto done = read_one(r, element); !done) return done;
    out.push_back(std::move(element));
    return json::Done{};
  });
}

// Each case first switches out to the alternative for its kind and then reads into it, so an empty
// array still yields an empty list of the right type.
json::Done read_value(json::Reader& reader, PropertyKind kind, PropertyValue& out) {
  auto read_text = [](json::Reader& r, kind::Text& text) {
    return json::store(r.read_string(), text);
  };
  auto read_integer = [](json::Reader& r, kind::Int& value) {
    return json::store(read_int(r), value);
  };
  switch (kind) {
    case PropertyKind::Text:
      return read_text(reader, out.emplace<kind::Text>());
    case PropertyKind::Flag:
      return json::store(reader.read_bool(), out.emplace<kind::Flag>());
    case PropertyKind::Int:
      return read_integer(reader, out.emplace<kind::Int>());
    case PropertyKind::TextList:
      return read_list(reader, out.emplace<kind::TextList>(), read_text);
    case PropertyKind::IntList:
      return read_list(reader, out.emplace<kind::IntList>(), read_integer);
    case PropertyKind::Rows:
      return read_list(reader, out.emplace<kind::Rows>(), read_row);
  }
  return json::Done{};
}

}  // namespace

json::Done apply_window_state(std::string_view document, QuickAccessWindowModel& model) {
  // Holds the values until the end of the document, so an error in a late member discards the
  // earlier ones too.
  std::vector<std::pair<WindowProperty, PropertyValue>> values;
  json::Reader reader(document);
  auto done = json::read_document(reader, [&](json::Reader& r) {
    return json::read_record(r, k_state_shape, [&](std::size_t index, json::Reader& member) {
      PropertyValue value;
      if (auto read = read_value(member, k_window_properties[index].kind, value); !read)
        return read;
      values.emplace_back(k_window_properties[index].id, std::move(value));
      return json::Done{};
    });
  });
  if (!done) return done;
  // Every value was read with its property's kind, so no write can be refused.
  for (auto& [property, value] : values) (void)model.set_value(property, std::move(value));
  return {};
}

}  // namespace zavo::ui
