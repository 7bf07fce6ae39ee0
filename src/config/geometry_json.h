#pragma once
// JSON form of the geometry values inside configuration documents (a group's sizing and
// strategy, every aspect ratio and rotation) and of a mapping plan's rotation.
//
// Written forms:
//   SizingRequest      {"reference", "target", "strategy", "alignment",
//                       "preferred_refresh_millihz"} — all five always, an absent refresh as null
//   DisplayGeometry    {"native_pixels", "physical", "aspect_ratio" (only when set), "rotation"}
//   PixelSize, AspectRatio  {"width", "height"}
//   PhysicalMeasurement {"dimensions_mm": {"width", "height"}} or {"diagonal_mm": d}
//   Rotation           "deg0" | "deg90" | "deg180" | "deg270"
//   SizingStrategy     "match_physical_size" | "rounded_scale" | "integer_scale"
//
// Readers are strict (unknown and repeated members refused, except inside "dimensions_mm" where
// unknown members are skipped), accept the positional array form of the records, and read the
// older strategy form {"integer_scale": {"max_scale": n}} as IntegerScale. Ranges that the
// sizing needs are left to validation.
#include <optional>
#include <string_view>

#include "config/model.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zavo::config {

// The rotation as documents spell it: "deg0", "deg90", "deg180", "deg270".
std::string_view rotation_json_name(Rotation rotation);
std::string_view sizing_strategy_name(SizingStrategy strategy);

void write_sizing_request_json(json::Writer& writer, const SizingRequest& request);
void write_display_geometry_json(json::Writer& writer, const DisplayGeometry& geometry);
void write_physical_measurement_json(json::Writer& writer, const PhysicalMeasurement& physical);
void write_pixel_size_json(json::Writer& writer, const PixelSize& size);
void write_pixel_size_json(json::Writer& writer, const AspectRatio& ratio);
void write_rotation_json(json::Writer& writer, Rotation rotation);
void write_sizing_strategy_json(json::Writer& writer, SizingStrategy strategy);

json::Expected<SizingRequest> read_sizing_request_json(json::Reader& reader);
json::Expected<DisplayGeometry> read_display_geometry_json(json::Reader& reader);
json::Expected<PhysicalMeasurement> read_physical_measurement_json(json::Reader& reader);
json::Expected<PixelSize> read_pixel_size_json(json::Reader& reader);
json::Expected<AspectRatio> read_aspect_ratio_json(json::Reader& reader);
json::Expected<std::optional<AspectRatio>> read_optional_aspect_ratio_json(json::Reader& reader);
// A configuration file's rotation: a name, or {"name": null}.
json::Expected<Rotation> read_rotation_value_config(json::Reader& reader);
// A strategy: a current name (or {"name": null}), else the older "integer_scale" form. Failures are
// "data did not match any variant of untagged enum Compatible" and, for an older form with
// max_scale outside 1 to 8, "legacy max_scale must be between 1 and 8".
json::Expected<SizingStrategy> read_sizing_strategy_json(json::Reader& reader);

// "deg0" to "deg270", letter case included; any other text is the unknown-variant error.
json::Expected<Rotation> parse_rotation_name(std::string_view name);

// --- the mapping plan's rotation --------------------------------------------------------------
// A plan group's "rotation": a name string, or an object {"<name>": null}.
json::Expected<Rotation> read_rotation_json(json::Reader& reader);
// One JSON string, identified as a rotation name.
json::Expected<Rotation> read_rotation_name_json(json::Reader& reader);
// Inside an object: the next key as a rotation name, and the colon after it.
json::Expected<Rotation> read_rotation_key_json(json::Reader& reader);
// The literal null after such a key.
json::Done read_unit_variant_null_json(json::Reader& reader);

}  // namespace zavo::config
