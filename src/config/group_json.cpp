/*
 * Converts a mapping group and its parts between the model and JSON. The writers emit members in a
 * fixed order and leave out unset optional values, and the readers start from a default object and
 * overwrite what the input names. Most readers pass a member table to json::read_record, whose
 * callback gets an index into that table, so each table and its switch must stay in the same
 * order. A route goes another way: json::read_tagged settles the kind first, and a content reader
 * then works through the members it kept.
 */
#include "config/group_json.h"

#include <string>
#include <vector>

#include "base/result.h"
#include "config/geometry_json.h"
#include "json/record.h"

namespace zavo::config {

using json::Done;
using json::Member;
using json::Next;
using json::Presence;
using json::Reader;
using json::RecordShape;
using json::store;

namespace {

// The position in this table is the index that read_group_config_json switches on: "id" is 0,
// "rendering" is 2, and "sizing_strategy" is 6 and lands in the default case. A member inserted in
// the middle shifts those after it, so the switch has to change with it. Nullable marks the
// members whose model field may be unset, while "rendering" is a plain value that keeps its
// defaults when absent.
constexpr Member k_group_members[] = {
    {"id", Presence::Required},
    {"route", Presence::Required},
    {"rendering", Presence::Optional},
    {"reference_source", Presence::Nullable},
    {"sizing", Presence::Nullable},
    {"manual_reference", Presence::Nullable},
    {"sizing_strategy", Presence::Nullable},
};
constexpr RecordShape k_group_shape{"struct GroupConfig", k_group_members};

// Indexes 0 to 2 of the switch in read_rendering_options_json. Only the first member has an unset
// state in the model, so only it is Nullable.
constexpr Member k_rendering_members[] = {
    {"high_performance_sampling", Presence::Nullable},
    {"full_frame_copy", Presence::Optional},
    {"static_refresh", Presence::Optional},
};
constexpr RecordShape k_rendering_shape{"struct RenderingOptions", k_rendering_members};

// The diagonal is required here but Nullable for a stream screen below, so the two tables cannot
// be merged although their members look alike.
constexpr Member k_manual_members[] = {
    {"width", Presence::Required},           {"height", Presence::Required},
    {"diagonal_inches", Presence::Required}, {"aspect_ratio", Presence::Nullable},
    {"rotation", Presence::Optional},
};
constexpr RecordShape k_manual_shape{"struct ManualReference", k_manual_members};

// "aspect_ratio" is Nullable although the screen always holds a ratio: the reader fills a missing
// one from width and height.
constexpr Member k_screen_members[] = {
    {"width", Presence::Required},           {"height", Presence::Required},
    {"diagonal_inches", Presence::Nullable}, {"refresh_millihz", Presence::Required},
    {"aspect_ratio", Presence::Nullable},    {"rotation", Presence::Optional},
};
constexpr RecordShape k_screen_shape{"struct StoredStreamScreenConfig", k_screen_members};

// The order gives the variant number: read_group_route_json takes 0 as mirror and the other as
// stream_only. Swapping the names would send each kind to the wrong content reader.
constexpr std::string_view k_route_kinds[] = {"mirror", "stream_only"};
// This table and the next are passed only to json::unknown_field. The content readers check
// presence, null and duplicates themselves, so changing a Presence here does not change those
// checks.
constexpr Member k_mirror_members[] = {{"target_id", Presence::Nullable}};
constexpr Member k_stream_members[] = {{"screen", Presence::Required}};
constexpr std::string_view k_stream_only_expecting = "struct variant GroupRouteConfig::StreamOnly";

// Variant 0 is "display" and variant 1 is "manual"; read_reference_source_json tests for 1.
constexpr std::string_view k_reference_names[] = {"display", "manual"};

using RouteContent = json::TaggedContent;

// Reads the kept members of a mirror route, given either by position or by key. The target is
// optional in both forms, so no values and no members both give a mirror without a target id.
json::Expected<GroupRouteConfig::Mirror> read_mirror_content(const Reader& reader,
                                                             const RouteContent& content) {
  GroupRouteConfig::Mirror mirror;
  auto read_target = [&](std::string_view raw) -> Done {
    Reader value = reader.sub_reader(raw);
    // Two results are told apart here: a failed read, and whether a null was found. The failure
    // must be tested first, because *was_null may only be read on success. A null leaves target_id
    // unset, just as an absent member does.
    auto was_null = value.skip_null();
    if (!was_null) return fail(std::move(was_null.error()));
    if (*was_null) return {};
    return store(value.read_string(), mirror.target_id);
  };
  if (content.positional) {
    if (content.values.size() > 1) return fail(json::pending("trailing characters"));
    if (content.values.size() == 1) {
      if (auto done = read_target(content.values[0]); !done) return fail(done.error());
    }
    return mirror;
  }
  bool seen = false;
  for (const RouteContent::Kept& member : content.members) {
    if (member.key != "target_id") {
      return fail(json::unknown_field(member.key, k_mirror_members));
    }
    // Kept members do not pass through read_record, so duplicates are caught here. A null counts
    // as seen too: "target_id" given as null and then as "a" is refused rather than letting the
    // later one win.
    if (seen) return fail(json::duplicate_field(member.key));
    seen = true;
    if (auto done = read_target(member.raw); !done) return fail(done.error());
  }
  return mirror;
}

// Reads the kept members of a stream_only route. Unlike the mirror's target, the screen must be
// there: an empty positional form fails with invalid_length, and a keyed form without it fails
// with missing_field.
json::Expected<GroupRouteConfig::StreamOnly> read_stream_only_content(const Reader& reader,
                                                                      const RouteContent& content) {
  GroupRouteConfig::StreamOnly stream;
  auto read_screen = [&](std::string_view raw) -> Done {
    Reader value = reader.sub_reader(raw);
    // The kept bytes are parsed here for the first time as a screen, through a reader of their
    // own, so a malformed screen is reported only after the kind is known.
    return store(read_stream_screen_json(value), stream.screen);
  };
  if (content.positional) {
    if (content.values.empty()) {
      return fail(json::invalid_length(0, k_stream_only_expecting, 1));
    }
    if (content.values.size() > 1) return fail(json::pending("trailing characters"));
    if (auto done = read_screen(content.values[0]); !done) return fail(done.error());
    return stream;
  }
  bool seen = false;
  for (const RouteContent::Kept& member : content.members) {
    if (member.key != "screen") {
      return fail(json::unknown_field(member.key, k_stream_members));
    }
    if (seen) return fail(json::duplicate_field(member.key));
    seen = true;
    if (auto done = read_screen(member.raw); !done) return fail(done.error());
  }
  // This can be decided only after the loop; an unknown or repeated key met earlier is therefore
  // reported before a missing screen.
  if (!seen) return fail(json::missing_field("screen"));
  return stream;
}

}  // namespace

// --- writers ------------------------------------------------------------------------------------

void write_rendering_options_json(json::Writer& writer, const RenderingOptions& options) {
  writer.begin_object();
  // Tests whether a value is set, not whether it is true: a stored false is written as false, and
  // only the unset state drops the key.
  if (options.high_performance_sampling) {
    writer.key("high_performance_sampling");
    writer.boolean(*options.high_performance_sampling);
  }
  writer.key("full_frame_copy");
  writer.boolean(options.full_frame_copy);
  writer.key("static_refresh");
  writer.boolean(options.static_refresh);
  writer.end_object();
}

void write_stream_screen_json(json::Writer& writer, const StoredStreamScreenConfig& screen) {
  writer.begin_object();
  writer.key("width");
  writer.u64(screen.width);
  writer.key("height");
  writer.u64(screen.height);
  if (screen.diagonal_inches) {
    writer.key("diagonal_inches");
    writer.f64(*screen.diagonal_inches);
  }
  writer.key("refresh_millihz");
  writer.u64(screen.refresh_millihz);
  // The ratio is written even if the file it came from had none. A 1920 by 1080 screen read
  // without a ratio comes back out with an explicit ratio of 1920 to 1080.
  writer.key("aspect_ratio");
  write_pixel_size_json(writer, screen.aspect_ratio);
  writer.key("rotation");
  write_rotation_json(writer, screen.rotation);
  writer.end_object();
}

// Writes "kind" first, though the reader accepts it anywhere. Whatever is not a mirror is taken as
// stream_only and dereferenced without a test, so a further route kind would need its own branch
// here.
void write_group_route_json(json::Writer& writer, const GroupRouteConfig& route) {
  writer.begin_object();
  writer.key("kind");
  if (const auto* mirror = route.mirror()) {
    writer.string("mirror");
    if (mirror->target_id) {
      writer.key("target_id");
      writer.string(*mirror->target_id);
    }
  } else {
    writer.string("stream_only");
    writer.key("screen");
    write_stream_screen_json(writer, route.stream_only()->screen);
  }
  writer.end_object();
}

// The two forms differ in JSON type: a display is an object with the single key "display", while
// manual is a bare string. read_reference_source_json accepts both.
void write_reference_source_json(json::Writer& writer, const ReferenceSource& source) {
  if (const auto* display = source.display()) {
    writer.begin_object();
    writer.key("display");
    writer.string(display->id);
    writer.end_object();
  } else {
    writer.string("manual");
  }
}

void write_manual_reference_json(json::Writer& writer, const ManualReference& manual) {
  writer.begin_object();
  writer.key("width");
  writer.u64(manual.width);
  writer.key("height");
  writer.u64(manual.height);
  writer.key("diagonal_inches");
  writer.f64(manual.diagonal_inches);
  if (manual.aspect_ratio) {
    writer.key("aspect_ratio");
    write_pixel_size_json(writer, *manual.aspect_ratio);
  }
  writer.key("rotation");
  write_rotation_json(writer, manual.rotation);
  writer.end_object();
}

void write_group_config_json(json::Writer& writer, const GroupConfig& group) {
  writer.begin_object();
  writer.key("id");
  writer.u64(group.id);
  writer.key("route");
  write_group_route_json(writer, group.route);
  // Dropping the default loses nothing, because read_group_config_json leaves group.rendering as
  // constructed when the key is absent. If the defaults in the model change, groups stored without
  // this key take on the new ones.
  if (group.rendering != RenderingOptions{}) {
    writer.key("rendering");
    write_rendering_options_json(writer, group.rendering);
  }
  if (group.reference_source) {
    writer.key("reference_source");
    write_reference_source_json(writer, *group.reference_source);
  }
  if (group.sizing) {
    writer.key("sizing");
    write_sizing_request_json(writer, *group.sizing);
  }
  if (group.manual_reference) {
    writer.key("manual_reference");
    write_manual_reference_json(writer, *group.manual_reference);
  }
  if (group.sizing_strategy) {
    writer.key("sizing_strategy");
    write_sizing_strategy_json(writer, *group.sizing_strategy);
  }
  writer.end_object();
}

// --- readers ------------------------------------------------------------------------------------

json::Expected<RenderingOptions> read_rendering_options_json(Reader& reader) {
  // Starts from the model's defaults, so an absent optional member keeps its default value.
  RenderingOptions options;
  auto done =
      json::read_record(reader, k_rendering_shape, [&](std::size_t index, Reader& r) -> Done {
        switch (index) {
          case 0:
            return store(r.read_bool(), options.high_performance_sampling);
          case 1:
            return store(r.read_bool(), options.full_frame_copy);
          default:
            return store(r.read_bool(), options.static_refresh);
        }
      });
  if (!done) return fail(std::move(done.error()));
  return options;
}

// The cases follow k_manual_members. An absent ratio stays unset here, whereas
// read_stream_screen_json replaces it with the screen's own proportion.
json::Expected<ManualReference> read_manual_reference_json(Reader& reader) {
  ManualReference manual;
  auto done = json::read_record(reader, k_manual_shape, [&](std::size_t index, Reader& r) -> Done {
    switch (index) {
      case 0:
        return store(r.read_u32(), manual.width);
      case 1:
        return store(r.read_u32(), manual.height);
      case 2:
        return store(r.read_f64(), manual.diagonal_inches);
      case 3:
        return store(read_aspect_ratio_json(r), manual.aspect_ratio);
      default:
        return store(read_rotation_value_config(r), manual.rotation);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return manual;
}

json::Expected<StoredStreamScreenConfig> read_stream_screen_json(Reader& buffered) {
  StoredStreamScreenConfig screen;
  // Held apart from the screen because the fallback needs both width and height. Deciding after
  // the whole record is read makes the result independent of where "aspect_ratio" stands among the
  // members.
  std::optional<AspectRatio> ratio;
  auto done =
      json::read_record(buffered, k_screen_shape, [&](std::size_t index, Reader& r) -> Done {
        switch (index) {
          case 0:
            return store(r.read_u32(), screen.width);
          case 1:
            return store(r.read_u32(), screen.height);
          case 2:
            return store(r.read_f64(), screen.diagonal_inches);
          case 3:
            return store(r.read_u32(), screen.refresh_millihz);
          case 4:
            return store(read_aspect_ratio_json(r), ratio);
          default:
            return store(read_rotation_value_config(r), screen.rotation);
        }
      });
  if (!done) return fail(std::move(done.error()));
  // A screen read without a ratio keeps its own pixel proportion, unreduced.
  screen.aspect_ratio = ratio.value_or(AspectRatio{screen.width, screen.height});
  return screen;
}

// Runs in two phases. read_tagged takes in the whole route and finds the kind, and its errors are
// passed on as they are. The matching content reader then parses the kept members, and its errors
// go through json::unplaced first.
json::Expected<GroupRouteConfig> read_group_route_json(Reader& reader) {
  auto content =
      json::read_tagged(reader, "kind", k_route_kinds, "internally tagged enum GroupRouteConfig");
  if (!content) return fail(std::move(content.error()));
  // Variant phase: its errors are placed where the enclosing record gives up.
  GroupRouteConfig route;
  if (content->variant == 0) {
    auto mirror = read_mirror_content(reader, *content);
    if (!mirror) return fail(json::unplaced(std::move(mirror.error())));
    route.value = std::move(*mirror);
  } else {
    auto stream = read_stream_only_content(reader, *content);
    if (!stream) return fail(json::unplaced(std::move(stream.error())));
    route.value = std::move(*stream);
  }
  return route;
}

json::Expected<ReferenceSource> read_reference_source_json(Reader& reader) {
  ReferenceSource source;
  auto index = json::read_variant(
      reader, k_reference_names, [&](std::size_t variant, Reader* content) -> Done {
        // content is null when the input was a bare string. So "manual" is accepted alone or as an
        // object whose value is null, while a bare "display" is refused because it carries no id.
        if (variant == 1) {
          source.value = ReferenceSource::Manual{};
          if (!content) return {};
          return content->read_null("unit");
        }
        if (!content) return fail(json::unit_variant_refused("newtype variant"));
        ReferenceSource::Display display;
        // The id is read into a local first, so source becomes a display only once the read has
        // succeeded.
        if (auto done = store(content->read_string(), display.id); !done) return done;
        source.value = std::move(display);
        return {};
      });
  if (!index) return fail(std::move(index.error()));
  return source;
}

// Delegates each nested value to its own reader on the same Reader. The first error ends the read
// and the partly filled group is dropped.
json::Expected<GroupConfig> read_group_config_json(Reader& reader) {
  GroupConfig group;
  auto done = json::read_record(reader, k_group_shape, [&](std::size_t index, Reader& r) -> Done {
    switch (index) {
      case 0:
        return store(r.read_u32(), group.id);
      case 1:
        return store(read_group_route_json(r), group.route);
      case 2:
        return store(read_rendering_options_json(r), group.rendering);
      case 3:
        return store(read_reference_source_json(r), group.reference_source);
      case 4:
        return store(read_sizing_request_json(r), group.sizing);
      case 5:
        return store(read_manual_reference_json(r), group.manual_reference);
      default:
        return store(read_sizing_strategy_json(r), group.sizing_strategy);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return group;
}

}  // namespace zavo::config
