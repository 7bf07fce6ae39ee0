// `zavo config …`: inspect and change the configuration profiles without the UI.
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "config/atomic_write.h"
#include "config/document.h"
#include "config/import_export.h"
#include "config/import_export_target.h"
#include "config/profile_operations.h"
#include "config/signals.h"
#include "config/store.h"
#include "config/store_paths.h"
#include "display/mode.h"
#include "json/writer.h"
#include "main/commands.h"

namespace zavo::cli {
namespace {

// A new entry needs a word in `subcommand_named`, its argument rules in `parse_request`, a case in
// `run_request` and a line in the usage text. Neither switch has a default, so compilers that warn
// about unhandled enumerators can point out a forgotten case.
enum class Subcommand {
  Path,
  List,
  Show,
  Save,
  Import,
  Export,
  Activate,
  Delete,
  Reload,
  SetTarget,
  ClearTarget,
  Reset,
};

// The parsed command line, filled by `parse_request` and only read afterwards. `file` is set for
// import and export, `replace` and `activate` for import, `force` for export; elsewhere they keep
// their defaults. `id` may be empty only for the subcommands that take none and for show, so the
// other branches dereference it unchecked.
struct ConfigRequest {
  Subcommand subcommand = Subcommand::Path;
  std::optional<std::string> id;  // profile id, or display id for set-target
  std::string file;
  bool replace = false;
  bool activate = false;
  bool force = false;
};

// Gives the failures of the config calls one common prefix kind; mistakes in the command line use
// plain messages or the usage error instead.
ConsoleError config_error(std::string text) {
  return ConsoleError::wrapped("ConfigError", std::move(text));
}

// The match is exact and case-sensitive: "list" is found, "List" is not and ends as a usage error
// in the caller.
std::optional<Subcommand> subcommand_named(std::string_view word) {
  static constexpr std::pair<std::string_view, Subcommand> k_words[] = {
      {"path", Subcommand::Path},
      {"list", Subcommand::List},
      {"show", Subcommand::Show},
      {"save", Subcommand::Save},
      {"import", Subcommand::Import},
      {"export", Subcommand::Export},
      {"activate", Subcommand::Activate},
      {"delete", Subcommand::Delete},
      {"reload", Subcommand::Reload},
      {"set-target", Subcommand::SetTarget},
      {"clear-target", Subcommand::ClearTarget},
      {"reset", Subcommand::Reset},
  };
  for (const auto& [name, subcommand] : k_words) {
    if (word == name) return subcommand;
  }
  return std::nullopt;
}

// Reads the subcommand and its arguments. Every check happens here, before the store is
// touched: a surplus or unknown argument is a usage error, a missing one the subcommand's
// own message.
Result<ConfigRequest, ConsoleError> parse_request(Arguments arguments) {
  if (arguments.empty()) return fail(ConsoleError::usage());
  const auto subcommand = subcommand_named(arguments[0]);
  if (!subcommand) return fail(ConsoleError::usage());
  ConfigRequest request;
  request.subcommand = *subcommand;
  // `rest` shrinks from the front as arguments are consumed, so whatever is still in it at the end
  // of a case is surplus.
  Arguments rest = arguments.subspan(1);

  // Takes the next argument off `rest`, or fails with the given text and leaves `rest` as it was.
  // The value is copied, so the request does not depend on the argument span.
  const auto take = [&](std::string_view missing) -> Result<std::string, ConsoleError> {
    if (rest.empty()) return fail(ConsoleError::message(std::string(missing)));
    std::string value = rest[0];
    rest = rest.subspan(1);
    return value;
  };

  switch (request.subcommand) {
    case Subcommand::Path:
    case Subcommand::List:
    case Subcommand::Reload:
    case Subcommand::ClearTarget:
    case Subcommand::Reset:
      if (!rest.empty()) return fail(ConsoleError::usage());
      break;
    case Subcommand::Show:
      // The profile id is optional here: without one, `run_request` shows the active profile.
      if (!rest.empty()) {
        request.id = rest[0];
        rest = rest.subspan(1);
      }
      if (!rest.empty()) return fail(ConsoleError::usage());
      break;
    case Subcommand::Save:
    case Subcommand::Activate:
    case Subcommand::Delete:
    case Subcommand::SetTarget: {
      const char* missing =
          request.subcommand == Subcommand::Save       ? "config save requires a profile id"
          : request.subcommand == Subcommand::Activate ? "config activate requires a profile id"
          : request.subcommand == Subcommand::Delete   ? "config delete requires a profile id"
                                                       : "config set-target requires a display id";
      auto id = take(missing);
      if (!id) return fail(id.error());
      request.id = std::move(*id);
      // Checked after the id is taken, so "save a b" is a usage error while a bare "save" gets the
      // message about the missing id.
      if (!rest.empty()) return fail(ConsoleError::usage());
      break;
    }
    case Subcommand::Import: {
      auto id = take("config import requires a profile id");
      if (!id) return fail(id.error());
      auto file = take("config import requires a JSON file path");
      if (!file) return fail(file.error());
      request.id = std::move(*id);
      request.file = std::move(*file);
      // Both options may come in either order, and repeating one changes nothing. They are
      // recognised only after the id and the file, since the two `take` calls accept any text,
      // even one beginning with dashes.
      for (const std::string& option : rest) {
        if (option == "--replace") {
          request.replace = true;
        } else if (option == "--activate") {
          request.activate = true;
        } else {
          return fail(ConsoleError::usage());
        }
      }
      break;
    }
    case Subcommand::Export: {
      auto id = take("config export requires a profile id");
      if (!id) return fail(id.error());
      auto file = take("config export requires a JSON file path");
      if (!file) return fail(file.error());
      request.id = std::move(*id);
      request.file = std::move(*file);
      // At most one --force is consumed: a second one stays in `rest` and is refused below.
      if (!rest.empty() && rest[0] == "--force") {
        request.force = true;
        rest = rest.subspan(1);
      }
      if (!rest.empty()) return fail(ConsoleError::usage());
      break;
    }
  }
  return request;
}

// Sets the tray's reload event: "signaled", or "not-running" when no tray listens.
Result<std::string, ConsoleError> signal_reload(const Console& console) {
  // The result has two layers: an error means the signalling itself failed, while a false value
  // means there was no tray to tell, which is not a failure of the command.
  auto signaled = config::signal_config_reload(*console.platform.kernel);
  if (!signaled) return fail(ConsoleError::message(signaled.error()));
  return std::string(*signaled ? "signaled" : "not-running");
}

// For a profile "desk" at revision 3 this gives "desk revision=3", provided `line_value` leaves
// the id unchanged.
std::string revision_text(const config::ConfigProfile& profile) {
  return line_value(profile.id) + " revision=" + to_decimal(profile.revision);
}

// A profile line ending with the reload word, for the subcommands that change the active
// configuration.
CommandResult print_with_reload(const Console& console, std::string_view key,
                                const config::ConfigProfile& profile) {
  // Callers come here after the configuration call has succeeded. A signalling error therefore
  // fails the command and suppresses the profile line, but does not undo the change. A full line
  // reads "active=desk revision=3 reload=signaled".
  auto reload = signal_reload(console);
  if (!reload) return fail(reload.error());
  console.out(std::string(key) + "=" + revision_text(profile) + " reload=" + *reload + "\n");
  return {};
}

// The listing of `config list`: one entry per profile, in store order.
std::string profile_listing_json(const config::ConfigProfiles& profiles) {
  // The default style is the pretty one, and the members appear in the order of these calls. With
  // no profiles the text is "[]".
  json::Writer writer;
  writer.begin_array();
  for (const config::ConfigProfile& profile : profiles.profiles) {
    writer.begin_object();
    writer.key("active");
    // Letter case is ignored, so an active id stored as "Desk" still marks the profile "desk".
    writer.boolean(ascii_iequals(profile.id, profiles.active_profile));
    writer.key("id");
    writer.string(profile.id);
    writer.key("revision");
    writer.u64(profile.revision);
    writer.end_object();
  }
  writer.end_array();
  return writer.take();
}

CommandResult print_json(const Console& console, std::string text) {
  console.out(text + "\n");
  return {};
}

// Loads the profile first, then checks the target file and writes last, so an unknown id or a
// refused target ends the command before anything is written.
CommandResult run_export(const Console& console, const config::ConfigStorePaths& paths,
                         const ConfigRequest& request) {
  platform::Platform& platform = console.platform;
  auto profile = config::load_config_profile(platform, paths, *request.id);
  if (!profile) return fail(config_error(profile.error()));
  if (auto allowed = config::check_export_target(platform, paths, request.file, request.force);
      !allowed) {
    // A refusal carries either a system error, passed on as an I/O error, or only a message.
    if (allowed.error().io) return fail(ConsoleError::io(*allowed.error().io));
    return fail(ConsoleError::message(std::move(allowed.error().message)));
  }
  // The same flag governs the check and the write: without --force the file is written through the
  // exclusive call, so the earlier check is not the only guard.
  auto written = request.force
                     ? config::write_config_file(platform, request.file, profile->config)
                     : config::write_config_file_exclusive(platform, request.file, profile->config);
  if (!written) return fail(config_error(written.error()));
  console.out("exported=" + line_value(profile->id) + " path=" + line_value(request.file) + "\n");
  return {};
}

// Saves a display as the target only if it is connected now, its id is unique and it is not the
// virtual display. The three refusals come before the configuration is changed.
CommandResult run_set_target(const Console& console, const config::ConfigStorePaths& paths,
                             const std::string& target) {
  auto displays = display::list_displays(console.platform);
  if (!displays) {
    return fail(ConsoleError::wrapped("DisplayError", displays.error().message()));
  }
  // Points into `displays`, which must stay alive while `match` is used. The loop runs on after a
  // hit because the count is needed to detect an ambiguous id.
  const display::DisplayInfo* match = nullptr;
  std::size_t matches = 0;
  for (const auto& info : *displays) {
    if (ascii_iequals(info.id, target)) {
      match = &info;
      ++matches;
    }
  }
  if (matches == 0) {
    return fail(ConsoleError::message("active physical display id not found: " + target));
  }
  if (matches > 1) {
    return fail(ConsoleError::message("display id is ambiguous: " + target));
  }
  // `match` is not null here: zero matches and several matches have both returned above.
  if (match->is_virtual) {
    return fail(ConsoleError::message("the saved target cannot be the ZAVO virtual display"));
  }
  auto profile = config::set_saved_target(console.platform, paths, target);
  if (!profile) return fail(config_error(profile.error()));
  return print_with_reload(console, "saved", *profile);
}

// Runs a request that `parse_request` has already checked; it relies on `id` and `file` being set
// where the subcommand needs them. Results go to standard output only after the configuration
// calls have succeeded, so a failed call prints no partial line.
CommandResult run_request(const Console& console, const config::ConfigStorePaths& paths,
                          const ConfigRequest& request) {
  platform::Platform& platform = console.platform;
  switch (request.subcommand) {
    case Subcommand::Path:
      console.out(line_value(paths.profiles_path) + "\n");
      return {};
    case Subcommand::List: {
      auto profiles = config::list_config_profiles(platform, paths);
      if (!profiles) return fail(config_error(profiles.error()));
      return print_json(console, profile_listing_json(*profiles));
    }
    case Subcommand::Show: {
      if (request.id) {
        auto profile = config::load_config_profile(platform, paths, *request.id);
        if (!profile) return fail(config_error(profile.error()));
        return print_json(console, config::print_app_config_json(profile->config));
      }
      auto active = config::load_active_profile_config(platform, paths);
      if (!active) return fail(config_error(active.error()));
      return print_json(console, config::print_app_config_json(active->config));
    }
    case Subcommand::Save: {
      auto profile = config::save_config_profile(platform, paths, *request.id);
      if (!profile) return fail(config_error(profile.error()));
      console.out("saved=" + revision_text(*profile) + "\n");
      return {};
    }
    case Subcommand::Import: {
      // The file is read before the store call, so an unreadable or refused file ends the import
      // without reaching the profiles.
      auto imported_config = config::read_config_for_import(platform, request.file);
      if (!imported_config) return fail(config_error(imported_config.error()));
      auto imported = config::import_config_profile(platform, paths, *request.id, *imported_config,
                                                    request.replace, request.activate);
      if (!imported) return fail(config_error(imported.error()));
      std::string line = "imported=" + revision_text(imported->profile);
      // The tray is signalled only when the imported profile is the active one, judged by the
      // result and not by --activate. Otherwise the line ends after the revision, with no reload
      // word.
      if (imported->is_active) {
        auto reload = signal_reload(console);
        if (!reload) return fail(reload.error());
        line += " reload=" + *reload;
      }
      console.out(line + "\n");
      return {};
    }
    case Subcommand::Export:
      return run_export(console, paths, request);
    case Subcommand::Activate: {
      auto profile = config::activate_config_profile(platform, paths, *request.id);
      if (!profile) return fail(config_error(profile.error()));
      return print_with_reload(console, "active", *profile);
    }
    case Subcommand::Delete: {
      auto deleted = config::delete_config_profile(platform, paths, *request.id);
      if (!deleted) return fail(config_error(deleted.error()));
      console.out("deleted=" + line_value(*request.id) + "\n");
      return {};
    }
    case Subcommand::Reload: {
      // Only signals; no profile is loaded or changed. "reload=not-running" is still a success.
      auto reload = signal_reload(console);
      if (!reload) return fail(reload.error());
      console.out("reload=" + *reload + "\n");
      return {};
    }
    case Subcommand::SetTarget:
      return run_set_target(console, paths, *request.id);
    case Subcommand::ClearTarget: {
      auto profile = config::clear_saved_target(platform, paths);
      if (!profile) return fail(config_error(profile.error()));
      return print_with_reload(console, "saved", *profile);
    }
    case Subcommand::Reset: {
      auto profile = config::reset_active_config(platform, paths);
      if (!profile) return fail(config_error(profile.error()));
      return print_with_reload(console, "reset", *profile);
    }
  }
  // Each case above returns, so this is reached only by a value outside the enumeration.
  return {};
}

}  // namespace

CommandResult run_config_command(const Console& console, Arguments arguments) {
  // The paths are resolved before the arguments are parsed, so a failure here is reported even if
  // the command line is wrong too.
  auto paths = config::config_store_paths(console.platform);
  if (!paths) return fail(config_error(paths.error()));
  auto request = parse_request(arguments);
  if (!request) return fail(request.error());
  return run_request(console, *paths, *request);
}

}  // namespace zavo::cli
