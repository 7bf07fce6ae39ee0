/*
 * Converts display geometry and sizing values between their structs and JSON. The writers nest: a
 * sizing request writes two geometries, and each of those writes its pixel size, physical
 * measurement and rotation through the smaller writers. The readers follow the same nesting,
 * filling a local value member by member and handing it out only on success. Enum values and their
 * names are linked purely by array position. Two readers do more than follow a shape: the strategy
 * is buffered and tried against two forms in turn, and the mapping plan's rotation is parsed token
 * by token.
 */
#include "config/geometry_json.h"

#include "base/result.h"
#include "json/record.h"

namespace zavo::config {

using json::Done;
using json::Member;
using json::Presence;
using json::Reader;
using json::RecordShape;
using json::store;

namespace {

// Indexed by the numeric value of Rotation, for writing and for reading, so the order must match
// the enum: "deg180" at index 2 is read as static_cast<Rotation>(2).
constexpr std::string_view k_rotation_names[] = {"deg0", "deg90", "deg180", "deg270"};
constexpr std::string_view k_strategy_names[] = {"match_physical_size", "rounded_scale",
                                                 "integer_scale"};
constexpr std::string_view k_physical_names[] = {"dimensions_mm", "diagonal_mm"};
// The older strategy form shares its name with a current one. They differ in what follows the
// name: the current form is a plain string or has null as its content, the older one has a record.
constexpr std::string_view k_legacy_names[] = {"integer_scale"};

// The order gives the indexes used in read_sizing_request_json. The last member is Nullable
// because write_sizing_request_json writes null for an absent refresh rate, while the switch there
// has no case for null.
constexpr Member k_sizing_members[] = {
    {"reference", Presence::Required},
    {"target", Presence::Required},
    {"strategy", Presence::Optional},
    {"alignment", Presence::Optional},
    {"preferred_refresh_millihz", Presence::Nullable},
};
constexpr RecordShape k_sizing_shape{"struct SizingRequest", k_sizing_members};

constexpr Member k_geometry_members[] = {
    {"native_pixels", Presence::Required},
    {"physical", Presence::Required},
    {"aspect_ratio", Presence::Nullable},
    {"rotation", Presence::Optional},
};
constexpr RecordShape k_geometry_shape{"struct DisplayGeometry", k_geometry_members};

// Shared by the three width and height records below, which differ in the type name and in how
// they treat unknown members. Width must stay first: the readers take index 0 as width and
// anything else as height, so the positional form [1920, 1080] gives width 1920.
constexpr Member k_size_members[] = {{"width", Presence::Required}, {"height", Presence::Required}};
constexpr RecordShape k_pixel_size_shape{"struct PixelSize", k_size_members};
constexpr RecordShape k_aspect_ratio_shape{"struct AspectRatio", k_size_members};
constexpr RecordShape k_dimensions_shape{"struct variant PhysicalMeasurement::DimensionsMm",
                                         k_size_members, true};

constexpr Member k_legacy_members[] = {{"max_scale", Presence::Required}};
constexpr RecordShape k_legacy_shape{"struct variant Legacy::IntegerScale", k_legacy_members, true};

// One body for PixelSize and AspectRatio, which have the same members; the shape passed in
// supplies the type name. Zero is accepted here, as the numbers are not checked.
template <class Size>
json::Expected<Size> read_size(Reader& reader, const RecordShape& shape) {
  Size size;
  auto done = json::read_record(reader, shape, [&](std::size_t index, Reader& r) -> Done {
    return store(r.read_u32(), index == 0 ? size.width : size.height);
  });
  if (!done) return fail(std::move(done.error()));
  return size;
}

// Whether `read` takes the whole buffered value; each try reads its own copy of the reader.
bool matches(Reader attempt, auto&& read) {
  auto value = read(attempt);
  return value && attempt.finish();
}

}  // namespace

std::string_view rotation_json_name(Rotation rotation) {
  // The mask keeps the index inside the four names even for a value outside the enum: 5 & 3 is 1,
  // which gives "deg90". It works only while the table has exactly four entries.
  return k_rotation_names[static_cast<std::size_t>(rotation) & 3];
}

std::string_view sizing_strategy_name(SizingStrategy strategy) {
  auto index = static_cast<std::size_t>(strategy);
  // Three names leave no room for a mask, so a value outside the enum falls back to the first
  // name. The 3 has to grow with k_strategy_names, or a new strategy would be written as
  // "match_physical_size".
  return index < 3 ? k_strategy_names[index] : k_strategy_names[0];
}

// --- writers ------------------------------------------------------------------------------------

void write_pixel_size_json(json::Writer& writer, const PixelSize& size) {
  writer.begin_object();
  writer.key("width");
  writer.u64(size.width);
  writer.key("height");
  writer.u64(size.height);
  writer.end_object();
}

void write_pixel_size_json(json::Writer& writer, const AspectRatio& ratio) {
  write_pixel_size_json(writer, PixelSize{ratio.width, ratio.height});
}

void write_rotation_json(json::Writer& writer, Rotation rotation) {
  writer.string(rotation_json_name(rotation));
}

void write_sizing_strategy_json(json::Writer& writer, SizingStrategy strategy) {
  writer.string(sizing_strategy_name(strategy));
}

void write_physical_measurement_json(json::Writer& writer, const PhysicalMeasurement& physical) {
  writer.begin_object();
  if (const auto* dimensions = std::get_if<DimensionsMm>(&physical)) {
    writer.key("dimensions_mm");
    writer.begin_object();
    writer.key("width");
    writer.f64(dimensions->width);
    writer.key("height");
    writer.f64(dimensions->height);
    writer.end_object();
  } else {
    // This branch stands for DiagonalMm alone. If PhysicalMeasurement gained a third alternative,
    // std::get would throw here after the object was already begun.
    writer.key("diagonal_mm");
    writer.f64(std::get<DiagonalMm>(physical).mm);
  }
  writer.end_object();
}

void write_display_geometry_json(json::Writer& writer, const DisplayGeometry& geometry) {
  writer.begin_object();
  writer.key("native_pixels");
  write_pixel_size_json(writer, geometry.native_pixels);
  writer.key("physical");
  write_physical_measurement_json(writer, geometry.physical);
  if (geometry.aspect_ratio) {
    writer.key("aspect_ratio");
    write_pixel_size_json(writer, *geometry.aspect_ratio);
  }
  writer.key("rotation");
  write_rotation_json(writer, geometry.rotation);
  writer.end_object();
}

void write_sizing_request_json(json::Writer& writer, const SizingRequest& request) {
  writer.begin_object();
  writer.key("reference");
  write_display_geometry_json(writer, request.reference);
  writer.key("target");
  write_display_geometry_json(writer, request.target);
  writer.key("strategy");
  write_sizing_strategy_json(writer, request.strategy);
  writer.key("alignment");
  writer.u64(request.alignment);
  writer.key("preferred_refresh_millihz");
  if (request.preferred_refresh_millihz) {
    writer.u64(*request.preferred_refresh_millihz);
  } else {
    writer.null();
  }
  writer.end_object();
}

// --- readers ------------------------------------------------------------------------------------

json::Expected<PixelSize> read_pixel_size_json(Reader& reader) {
  return read_size<PixelSize>(reader, k_pixel_size_shape);
}

json::Expected<AspectRatio> read_aspect_ratio_json(Reader& reader) {
  return read_size<AspectRatio>(reader, k_aspect_ratio_shape);
}

// For places where the aspect ratio may be null. The null is tried first because
// read_aspect_ratio_json expects a record; a failure of that check itself is passed on rather than
// taken as "not null".
json::Expected<std::optional<AspectRatio>> read_optional_aspect_ratio_json(Reader& reader) {
  auto was_null = reader.skip_null();
  if (!was_null) return fail(std::move(was_null.error()));
  if (*was_null) return std::optional<AspectRatio>{};
  auto ratio = read_aspect_ratio_json(reader);
  if (!ratio) return fail(std::move(ratio.error()));
  return std::optional<AspectRatio>(*ratio);
}

json::Expected<Rotation> parse_rotation_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(k_rotation_names); ++i) {
    if (k_rotation_names[i] == name) return static_cast<Rotation>(i);
  }
  // There is no reader here to tell the place in the text, so the error is left pending; the
  // mapping plan's readers below pass it through reader.fix.
  return fail(json::pending("unknown variant `" + std::string(name) + "`, expected " +
                            json::expected_names(k_rotation_names)));
}

json::Expected<Rotation> read_rotation_value_config(Reader& reader) {
  auto index = json::read_unit_variant(reader, k_rotation_names);
  if (!index) return fail(std::move(index.error()));
  return static_cast<Rotation>(*index);
}

json::Expected<PhysicalMeasurement> read_physical_measurement_json(Reader& reader) {
  PhysicalMeasurement physical;
  // The name picks the variant, and the lambda gets its content, or a null pointer when the name
  // stands alone as in "diagonal_mm" without a number. Both branches must test that pointer before
  // reading. The returned index serves only to tell success from failure, since the lambda has
  // already set the result.
  auto index = json::read_variant(
      reader, k_physical_names, [&](std::size_t variant, Reader* content) -> Done {
        if (variant == 0) {
          if (!content) return fail(json::unit_variant_refused("struct variant"));
          DimensionsMm dimensions;
          auto done = json::read_record(
              *content, k_dimensions_shape, [&](std::size_t member, Reader& r) -> Done {
                return store(r.read_f64(), member == 0 ? dimensions.width : dimensions.height);
              });
          if (!done) return done;
          physical = dimensions;
          return {};
        }
        if (!content) return fail(json::unit_variant_refused("newtype variant"));
        DiagonalMm diagonal;
        if (auto done = store(content->read_f64(), diagonal.mm); !done) return done;
        physical = diagonal;
        return {};
      });
  if (!index) return fail(std::move(index.error()));
  return physical;
}

json::Expected<DisplayGeometry> read_display_geometry_json(Reader& reader) {
  DisplayGeometry geometry;
  auto done =
      json::read_record(reader, k_geometry_shape, [&](std::size_t index, Reader& r) -> Done {
        switch (index) {
          case 0:
            return store(read_pixel_size_json(r), geometry.native_pixels);
          case 1:
            return store(read_physical_measurement_json(r), geometry.physical);
          case 2:
            return store(read_aspect_ratio_json(r), geometry.aspect_ratio);
          default:
            return store(read_rotation_value_config(r), geometry.rotation);
        }
      });
  if (!done) return fail(std::move(done.error()));
  return geometry;
}

json::Expected<SizingStrategy> read_sizing_strategy_json(Reader& reader) {
  // Takes the whole value out of the main reader first, so the reader stands behind it whichever
  // form matches. Both tries then start from the same buffered text, and a failed first try costs
  // the second nothing.
  auto raw = reader.read_raw();
  if (!raw) return fail(std::move(raw.error()));
  const Reader buffered = reader.sub_reader(*raw);

  std::size_t current = 0;
  // The current form goes first. "integer_scale" as a string matches here, while {"integer_scale":
  // {"max_scale": 4}} has a record where null is needed and goes on to the older form.
  if (matches(buffered, [&](Reader& r) {
        auto index = json::read_unit_variant(r, k_strategy_names);
        if (index) current = *index;
        return index;
      })) {
    return static_cast<SizingStrategy>(current);
  }

  std::uint8_t max_scale = 0;
  if (matches(buffered, [&](Reader& r) {
        return json::read_variant(r, k_legacy_names, [&](std::size_t, Reader* content) -> Done {
          if (!content) return fail(json::unit_variant_refused("struct variant"));
          return json::read_record(*content, k_legacy_shape, [&](std::size_t, Reader& v) -> Done {
            return store(v.read_u8(), max_scale);
          });
        });
      })) {
    // Checked after the match so that a well-formed older value gets its own message: 9 ends here,
    // while content that read_u8 refuses, such as a string, ends at the general error below. The
    // number itself is then dropped, so writing the strategy again gives plain "integer_scale".
    if (max_scale < 1 || max_scale > 8) {
      return fail(json::pending("legacy max_scale must be between 1 and 8"));
    }
    return SizingStrategy::IntegerScale;
  }
  return fail(json::pending("data did not match any variant of untagged enum Compatible"));
}

json::Expected<SizingRequest> read_sizing_request_json(Reader& reader) {
  SizingRequest request;
  auto done = json::read_record(reader, k_sizing_shape, [&](std::size_t index, Reader& r) -> Done {
    switch (index) {
      case 0:
        return store(read_display_geometry_json(r), request.reference);
      case 1:
        return store(read_display_geometry_json(r), request.target);
      case 2:
        return store(read_sizing_strategy_json(r), request.strategy);
      case 3:
        return store(r.read_u32(), request.alignment);
      default:
        return store(r.read_u32(), request.preferred_refresh_millihz);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return request;
}

// --- the mapping plan's rotation ----------------------------------------------------------------

json::Expected<Rotation> read_rotation_name_json(Reader& reader) {
  auto name = reader.read_string();
  if (!name) return fail(std::move(name.error()));
  auto rotation = parse_rotation_name(*name);
  if (!rotation) return fail(reader.fix(std::move(rotation.error())));
  return rotation;
}

json::Expected<Rotation> read_rotation_key_json(Reader& reader) {
  // The flag is local and starts as true, so this suits only the first key after begin_object,
  // which is how read_rotation_json calls it.
  bool first = true;
  auto key = reader.next_key(first);
  if (!key) return fail(std::move(key.error()));
  // No key means the object is empty: {} is refused because a rotation name is needed.
  if (!*key) return fail(reader.error_at_next("key must be a string"));
  auto rotation = parse_rotation_name(**key);
  if (!rotation) return fail(reader.fix(std::move(rotation.error())));
  if (auto done = reader.colon(); !done) return fail(std::move(done.error()));
  return rotation;
}

Done read_unit_variant_null_json(Reader& reader) {
  return reader.read_null("unit");
}

// Looks at the next token without taking it, then reads either a name or an object with a single
// key. The object's steps must run in this order, since each one leaves the reader where the next
// begins.
json::Expected<Rotation> read_rotation_json(Reader& reader) {
  switch (reader.peek()) {
    case json::Next::String:
      return read_rotation_name_json(reader);
    case json::Next::Object: {
      if (auto done = reader.begin_object(); !done) return fail(std::move(done.error()));
      auto rotation = read_rotation_key_json(reader);
      if (!rotation) return rotation;
      if (auto done = read_unit_variant_null_json(reader); !done) {
        return fail(std::move(done.error()));
      }
      // Only the closing brace may follow the null, so {"deg90": null, "deg0": null} fails at the
      // comma. The end of the text is told apart from a wrong byte to give each its own message.
      auto next = reader.peek_byte();
      if (!next) return fail(reader.error_at_next("EOF while parsing an object"));
      if (*next != '}') return fail(reader.error_at_next("expected `}`"));
      if (auto done = reader.end_object(); !done) return fail(std::move(done.error()));
      return rotation;
    }
    case json::Next::End:
      return fail(reader.error_at_next("EOF while parsing a value"));
    default:
      break;
  }
  return fail(reader.invalid_type("enum Rotation"));
}

}  // namespace zavo::config
