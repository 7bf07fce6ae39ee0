#pragma once
// JSON form of one mapping group and everything in it but the geometry (config/geometry_json.h).
//
// Written form of a group, keys in this order:
//   "id"                always
//   "route"             always: {"kind": "mirror", "target_id" only when set} or
//                       {"kind": "stream_only", "screen": {...}}
//   "rendering"         only when it differs from the default; then all of its set members
//   "reference_source"  only when set: "manual" or {"display": "<id>"}
//   "sizing", "manual_reference", "sizing_strategy"  only when set
//
// The readers check shape and JSON types only, never the limits of the validation. A route is
// read in two passes: the tag "kind" may stand anywhere in the route object, so the other members
// are first kept as buffered values and read once the variant is known; errors of that second
// pass carry the position where the enclosing group gives up, just after the route value.
#include <optional>

#include "config/model.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zavo::config {

void write_group_config_json(json::Writer& writer, const GroupConfig& group);
void write_group_route_json(json::Writer& writer, const GroupRouteConfig& route);
void write_reference_source_json(json::Writer& writer, const ReferenceSource& source);
void write_rendering_options_json(json::Writer& writer, const RenderingOptions& options);
void write_manual_reference_json(json::Writer& writer, const ManualReference& manual);
void write_stream_screen_json(json::Writer& writer, const StoredStreamScreenConfig& screen);

json::Expected<GroupConfig> read_group_config_json(json::Reader& reader);
json::Expected<GroupRouteConfig> read_group_route_json(json::Reader& reader);
json::Expected<ReferenceSource> read_reference_source_json(json::Reader& reader);
json::Expected<RenderingOptions> read_rendering_options_json(json::Reader& reader);
json::Expected<ManualReference> read_manual_reference_json(json::Reader& reader);
// Reads a screen from a buffered value (a sub-reader over the bytes the route scan kept).
json::Expected<StoredStreamScreenConfig> read_stream_screen_json(json::Reader& buffered);

}  // namespace zavo::config
