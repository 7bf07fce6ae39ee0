#pragma once
// The top-level configuration documents: the profile store ("config-profiles-v1.json"), one
// profile inside it, and a single configuration (a profile's "config", an exported file, the
// older "config-v2.json", and what the console prints for a profile).
//
// Written form (two-space pretty JSON, no final line feed; the file writer adds one):
//   ConfigProfiles  "version", "active_profile", "launch_intro_disabled" (only when true),
//                   "auto_map_on_login" (only when true), "profiles"
//   ConfigProfile   "id", "revision", "config"
//   AppConfig       "version", "groups", "selected_group_id" (only when set)
// Reading refuses anything the readers of config/group_json.h refuse, plus unknown and repeated
// members here; values are not validated (callers run config/model.h's validation).
//
// The parse functions return the reader's error text, " at line L column C" included.
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/model.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zavo::config {

// Writes one AppConfig object at the writer's current place.
void serialize_app_config(const AppConfig& config, json::Writer& writer);
void serialize_config_profile(const ConfigProfile& profile, json::Writer& writer);
void serialize_config_profiles(const ConfigProfiles& profiles, json::Writer& writer);

// Whole documents as text, without the final line feed.
std::string print_app_config_json(const AppConfig& config);
std::string render_config_profiles(const ConfigProfiles& profiles);

json::Expected<AppConfig> read_app_config_json(json::Reader& reader);
json::Expected<ConfigProfile> read_config_profile_json(json::Reader& reader);
json::Expected<ConfigProfiles> read_config_profiles_json(json::Reader& reader);

// A whole document from a file's bytes; nothing but white space may follow it.
Result<ConfigProfiles> parse_config_profiles(std::string_view bytes);
Result<AppConfig> parse_app_config(std::string_view bytes);

}  // namespace zavo::config
