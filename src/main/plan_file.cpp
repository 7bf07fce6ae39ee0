/*
 * Turns the text of a JSON plan into mapping groups, with one reader function per nested object.
 * Each record reader hands json::read_record a shape and a callback, and the callback gets a
 * member's index in that shape's table, so the case numbers follow the order of the tables.
 * Results are written in place through references, while errors travel up as json::Error until
 * parse_plan returns them and drops the half-filled plan. read_plan_file joins those errors and
 * file errors in one variant, which to_console_error takes apart again.
 */
#include "main/plan_file.h"

#include <array>
#include <optional>
#include <string>

#include "base/result.h"
#include "config/geometry_json.h"
#include "json/record.h"
#include "platform/files.h"

namespace zavo::cli {
namespace {

using json::Done;
using json::Member;
using json::Presence;
using json::Reader;
using json::RecordShape;

Done failed(json::Error error) {
  return fail(std::move(error));
}

constexpr Member k_plan_members[] = {{"groups", Presence::Required}};
constexpr RecordShape k_plan_shape{"struct MappingPlan", k_plan_members, true};

// The order is part of the code: read_group switches on it, with id at 0, rendering 1, mode 2,
// rotation 3 and route as the default. A member inserted in the middle shifts every later case.
constexpr Member k_group_members[] = {
    {"id", Presence::Required},    {"rendering", Presence::Optional},
    {"mode", Presence::Required},  {"rotation", Presence::Optional},
    {"route", Presence::Required},
};
constexpr RecordShape k_group_shape{"struct MappingGroupRequest", k_group_members, true};

// read_mode relies on this order too: an index past 2 is stored as the refresh denominator.
constexpr Member k_mode_members[] = {
    {"width", Presence::Required},
    {"height", Presence::Required},
    {"refresh_numerator", Presence::Required},
    {"refresh_denominator", Presence::Required},
};
constexpr RecordShape k_mode_shape{"struct VirtualMode", k_mode_members, true};

// The only record of the plan that refuses members it does not know: a misspelt switch would
// otherwise be dropped silently.
constexpr Member k_rendering_members[] = {
    {"high_performance_sampling", Presence::Nullable},
    {"full_frame_copy", Presence::Optional},
    {"static_refresh", Presence::Optional},
};
constexpr RecordShape k_rendering_shape{"struct RenderingOptions", k_rendering_members, false};

// A kind's place here is the variant that read_route tests: 0 is mirror, 1 is stream_only.
// Reordering the names would swap the two routes without a compile error.
constexpr std::array<std::string_view, 2> k_route_kinds = {"mirror", "stream_only"};
constexpr std::string_view k_route_expecting = "struct MappingRoute";
// The positional form of a mirror route: its kind and its target.
constexpr std::size_t k_mirror_elements = 2;

// On an error `into` keeps its old value and the error goes to the caller. T is deduced from both
// arguments, so the value read and its destination must have exactly the same type.
template <class T>
Done store(json::Expected<T> value, T& into) {
  if (!value) return failed(std::move(value.error()));
  into = *value;
  return {};
}

Done read_mode(Reader& reader, mapping::VirtualMode& mode) {
  return json::read_record(reader, k_mode_shape, [&](std::size_t index, Reader& r) {
    switch (index) {
      case 0:
        return store(r.read_u32(), mode.width);
      case 1:
        return store(r.read_u32(), mode.height);
      case 2:
        return store(r.read_u32(), mode.refresh_numerator);
      default:
        return store(r.read_u32(), mode.refresh_denominator);
    }
  });
}

Done read_rendering(Reader& reader, mapping::RenderingOptions& rendering) {
  return json::read_record(reader, k_rendering_shape, [&](std::size_t index, Reader& r) {
    switch (index) {
      case 0: {
        auto value = r.read_bool();
        if (!value) return failed(std::move(value.error()));
        // Assigned directly instead of through store, so the field's type need not be exactly
        // bool.
        rendering.high_performance_sampling = *value;
        return Done{};
      }
      case 1:
        return store(r.read_bool(), rendering.full_frame_copy);
      default:
        return store(r.read_bool(), rendering.static_refresh);
    }
  });
}

Done read_rotation(Reader& reader, mapping::Rotation& rotation) {
  return store(config::read_rotation_json(reader), rotation);
}

// The members a mirror route keeps besides its kind: "target" required, the others skipped.
Done read_mirror(const Reader& reader, const json::TaggedContent& content,
                 mapping::MirrorRoute& mirror) {
  auto read_target = [&](std::string_view raw) -> Done {
    Reader value = reader.sub_reader(raw);
    return store(value.read_string(), mirror.target);
  };
  // The values here no longer include the kind. A two-element route has one value, its target; a
  // lone kind has none and is reported as length 1 where 2 were expected.
  if (content.positional) {
    if (content.values.empty()) {
      return failed(json::invalid_length(1, k_route_expecting, k_mirror_elements));
    }
    if (content.values.size() > 1) return failed(json::pending("trailing characters"));
    return read_target(content.values[0]);
  }
  // Needed because the kept members are a plain list: without it a second "target" would quietly
  // replace the first. Even a repeat with the same text is refused.
  bool seen = false;
  for (const json::TaggedContent::Kept& member : content.members) {
    if (member.key != "target") continue;
    if (seen) return failed(json::duplicate_field(member.key));
    seen = true;
    if (auto done = read_target(member.raw); !done) return done;
  }
  if (!seen) return failed(json::missing_field("target"));
  return {};
}

// "kind" may stand anywhere in the route object: the route is collected first, then read for
// the members its kind has. Errors in those members are placed after the route.
Done read_route(Reader& reader, mapping::MappingRoute& route) {
  auto content = json::read_tagged(reader, "kind", k_route_kinds, k_route_expecting);
  if (!content) return failed(std::move(content.error()));
  if (content->variant == 1) {
    // Only extra positional values are refused. In the object form the kept members are not looked
    // at, so a "target" beside this kind has no effect here.
    if (content->positional && !content->values.empty()) {
      return failed(json::pending("trailing characters"));
    }
    route = mapping::StreamOnlyRoute{};
    return {};
  }
  // Built apart from `route`, so a mirror that fails to read leaves the caller's route as it was.
  mapping::MirrorRoute mirror;
  if (auto done = read_mirror(reader, *content, mirror); !done) {
    return failed(json::unplaced(std::move(done.error())));
  }
  route = std::move(mirror);
  return {};
}

Done read_group(Reader& reader, mapping::MappingGroupRequest& group) {
  return json::read_record(reader, k_group_shape, [&](std::size_t index, Reader& r) {
    switch (index) {
      case 0:
        return store(r.read_u32(), group.id);
      case 1:
        return read_rendering(r, group.rendering);
      case 2:
        return read_mode(r, group.mode);
      case 3:
        return read_rotation(r, group.rotation);
      default:
        return read_route(r, group.route);
    }
  });
}

// Appends the groups in document order and stops at the first one that fails. An empty array is
// accepted here and leaves the list empty.
Done read_groups(Reader& reader, std::vector<mapping::MappingGroupRequest>& groups) {
  if (reader.peek() != json::Next::Array) return failed(reader.invalid_type("a sequence"));
  if (auto done = reader.begin_array(); !done) return done;
  bool first = true;
  for (;;) {
    auto more = reader.next_element(first);
    if (!more) return failed(std::move(more.error()));
    if (!*more) break;
    // A new group for each element, so members one group leaves out cannot carry over from the
    // group before it.
    mapping::MappingGroupRequest group;
    if (auto done = read_group(reader, group); !done) return done;
    groups.push_back(std::move(group));
  }
  return reader.end_array();
}

}  // namespace

json::Expected<mapping::MappingPlan> parse_plan(std::string_view bytes) {
  Reader reader(bytes);
  return json::read_document(reader, [](Reader& r) -> json::Expected<mapping::MappingPlan> {
    mapping::MappingPlan plan;
    // The index is ignored because the plan's table has a single member, "groups".
    auto done = json::read_record(r, k_plan_shape, [&](std::size_t, Reader& inner) {
      return read_groups(inner, plan.groups);
    });
    if (!done) return fail(std::move(done.error()));
    return plan;
  });
}

Result<mapping::MappingPlan, PlanFileError> read_plan_file(platform::Platform& platform,
                                                           std::string_view path) {
  auto bytes = platform.files->read_file(path);
  if (!bytes) return fail(PlanFileError(PlanFileIoError{bytes.error()}));
  auto plan = parse_plan(*bytes);
  if (!plan) return fail(PlanFileError(std::move(plan.error())));
  // The two result types differ in their error, so the plan is moved out of one and into the other
  // rather than returned as it is.
  return std::move(*plan);
}

ConsoleError to_console_error(const PlanFileError& error) {
  if (const auto* io = std::get_if<PlanFileIoError>(&error)) return ConsoleError::io(io->code);
  // With two alternatives, whatever is not a file error is a JSON error. A third alternative would
  // make this std::get throw, so it needs its own branch first.
  const auto& json_error = std::get<json::Error>(error);
  return ConsoleError::json(json_error.message, json_error.line, json_error.column);
}

}  // namespace zavo::cli
