/*
 * Turns the configuration structs into JSON text and back. Writing runs top down through one
 * shared json::Writer: the store writes its profiles, a profile its AppConfig, an AppConfig its
 * groups, and the two text functions take the result from a writer of their own. Reading mirrors
 * that nesting: json::read_record gets a shape table and a lambda that receives a member's index
 * and stores its value into a local struct, which is returned only when the whole record
 * succeeded. Tables and switch statements are tied by position alone, so they must change
 * together.
 */
#include "config/document.h"

#include "base/result.h"
#include "config/group_json.h"
#include "json/record.h"

namespace zavo::config {

using json::Done;
using json::Member;
using json::Presence;
using json::Reader;
using json::RecordShape;
using json::store;

namespace {

// The position in this table is the index that read_config_profiles_json switches on: "profiles"
// is 4 and lands in its default branch. A member inserted before it needs its own case there, or
// its value would be read as the profile list.
constexpr Member k_store_members[] = {
    {"version", Presence::Required},
    {"active_profile", Presence::Required},
    {"launch_intro_disabled", Presence::Optional},
    {"auto_map_on_login", Presence::Optional},
    {"profiles", Presence::Required},
};
constexpr RecordShape k_store_shape{"struct ConfigProfiles", k_store_members};

constexpr Member k_profile_members[] = {
    {"id", Presence::Required},
    {"revision", Presence::Required},
    {"config", Presence::Required},
};
constexpr RecordShape k_profile_shape{"struct ConfigProfile", k_profile_members};

// The last member may be without a value: serialize_app_config leaves it out when no group is
// selected, so its absence has to be accepted when the text is read back.
constexpr Member k_app_config_members[] = {
    {"version", Presence::Required},
    {"groups", Presence::Required},
    {"selected_group_id", Presence::Nullable},
};
constexpr RecordShape k_app_config_shape{"struct AppConfig", k_app_config_members};

// Reduces a reader error to its text, so callers of the parse functions don't deal with the JSON
// error type. T has to be named at the call because it can't be deduced from the reading function.
template <class T, class F>
Result<T> parse_whole(std::string_view bytes, F read) {
  Reader reader(bytes);
  auto value = json::read_document(reader, read);
  if (!value) return fail(value.error().text());
  return std::move(*value);
}

}  // namespace

void serialize_app_config(const AppConfig& config, json::Writer& writer) {
  writer.begin_object();
  writer.key("version");
  writer.u64(config.version);
  writer.key("groups");
  writer.begin_array();
  for (const GroupConfig& group : config.groups) write_group_config_json(writer, group);
  writer.end_array();
  // The test is on presence, not on the number, so a selected id of 0 is still written.
  if (config.selected_group_id) {
    writer.key("selected_group_id");
    writer.u64(*config.selected_group_id);
  }
  writer.end_object();
}

void serialize_config_profile(const ConfigProfile& profile, json::Writer& writer) {
  writer.begin_object();
  writer.key("id");
  writer.string(profile.id);
  writer.key("revision");
  writer.u64(profile.revision);
  writer.key("config");
  serialize_app_config(profile.config, writer);
  writer.end_object();
}

void serialize_config_profiles(const ConfigProfiles& profiles, json::Writer& writer) {
  writer.begin_object();
  writer.key("version");
  writer.u64(profiles.version);
  writer.key("active_profile");
  writer.string(profiles.active_profile);
  // Both flags are left out when false, so a default-made ConfigProfiles has to hold false in
  // them; otherwise a store would read back changed.
  if (profiles.launch_intro_disabled) {
    writer.key("launch_intro_disabled");
    writer.boolean(true);
  }
  if (profiles.auto_map_on_login) {
    writer.key("auto_map_on_login");
    writer.boolean(true);
  }
  writer.key("profiles");
  writer.begin_array();
  for (const ConfigProfile& profile : profiles.profiles) serialize_config_profile(profile, writer);
  writer.end_array();
  writer.end_object();
}

std::string print_app_config_json(const AppConfig& config) {
  json::Writer writer;
  serialize_app_config(config, writer);
  return writer.take();
}

std::string render_config_profiles(const ConfigProfiles& profiles) {
  json::Writer writer;
  serialize_config_profiles(profiles, writer);
  return writer.take();
}

json::Expected<AppConfig> read_app_config_json(Reader& reader) {
  AppConfig config;
  auto done =
      json::read_record(reader, k_app_config_shape, [&](std::size_t index, Reader& r) -> Done {
        switch (index) {
          case 0:
            return store(r.read_u32(), config.version);
          case 1:
            // Groups keep their order in the file, and the first one that fails ends the whole
            // record. Ids are not compared here, so two groups with the same id both get through.
            return json::read_array(r, [&](Reader& element) -> Done {
              auto group = read_group_config_json(element);
              if (!group) return fail(std::move(group.error()));
              config.groups.push_back(std::move(*group));
              return {};
            });
          default:
            return store(r.read_u32(), config.selected_group_id);
        }
      });
  if (!done) return fail(std::move(done.error()));
  return config;
}

json::Expected<ConfigProfile> read_config_profile_json(Reader& reader) {
  ConfigProfile profile;
  auto done = json::read_record(reader, k_profile_shape, [&](std::size_t index, Reader& r) -> Done {
    switch (index) {
      case 0:
        return store(r.read_string(), profile.id);
      case 1:
        return store(r.read_u64(), profile.revision);
      default:
        return store(read_app_config_json(r), profile.config);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return profile;
}

json::Expected<ConfigProfiles> read_config_profiles_json(Reader& reader) {
  ConfigProfiles store_value;
  auto done = json::read_record(reader, k_store_shape, [&](std::size_t index, Reader& r) -> Done {
    switch (index) {
      case 0:
        return store(r.read_u32(), store_value.version);
      case 1:
        return store(r.read_string(), store_value.active_profile);
      case 2:
        return store(r.read_bool(), store_value.launch_intro_disabled);
      case 3:
        return store(r.read_bool(), store_value.auto_map_on_login);
      default:
        return json::read_array(r, [&](Reader& element) -> Done {
          auto profile = read_config_profile_json(element);
          if (!profile) return fail(std::move(profile.error()));
          // A profile is added only after it was read completely, so the list never holds a
          // half-filled one.
          store_value.profiles.push_back(std::move(*profile));
          return {};
        });
    }
  });
  if (!done) return fail(std::move(done.error()));
  return store_value;
}

Result<ConfigProfiles> parse_config_profiles(std::string_view bytes) {
  return parse_whole<ConfigProfiles>(bytes, read_config_profiles_json);
}

Result<AppConfig> parse_app_config(std::string_view bytes) {
  return parse_whole<AppConfig>(bytes, read_app_config_json);
}

}  // namespace zavo::config
