/*
 * Loads, saves and edits the user's display corrections. Both directions pass through
 * validate_display_overrides: a load that fails it yields an empty set with a warning, a save that
 * fails it stops before touching the disk. The setters change a set in memory, and nothing reaches
 * the file until save_display_overrides is called. Diagonals and refresh rates are separate lists,
 * so one display can appear in both, but once at most in each, with letter case ignored.
 */
#include "config/overrides_store.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text.h"
#include "config/atomic_write.h"
#include "config/store_paths.h"
#include "diagnostics/log.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::config {
namespace {

constexpr std::uint32_t k_min_refresh_millihz = 1000;
constexpr std::uint32_t k_max_refresh_millihz = 1000000;

bool is_blank(std::string_view text) {
  return trim_unicode_whitespace(text).empty();
}

bool refresh_in_range(std::uint32_t millihz) {
  return millihz >= k_min_refresh_millihz && millihz <= k_max_refresh_millihz;
}

// Whether `bytes` hold a valid set: what the load would take without a warning.
bool is_valid_document(std::string_view bytes) {
  // Parsing settles the JSON shape and validation the values, and both must pass. A well-formed
  // document with two entries for one display is therefore not a valid set.
  auto parsed = parse_display_overrides(bytes);
  return parsed && validate_display_overrides(*parsed);
}

// Keeps the current file as "<path>.invalid" when it is there and not a valid set, so the save
// that replaces it does not destroy what the user had.
Status<> keep_invalid_file(platform::Platform& platform, std::string_view path) {
  auto bytes = read_config_file(platform, path);
  if (!bytes) {
    // With no file yet there is nothing to keep, so a first save goes ahead. Another read error
    // stops the save, because it could otherwise replace contents that nobody was able to look at.
    if (platform::is_not_found(bytes.error())) return {};
    return fail(config_read_error(path, bytes.error()));
  }
  // A valid file is replaced without a copy, so ordinary saves leave no ".invalid" file behind.
  if (is_valid_document(*bytes)) return {};
  std::string copy = std::string(path) + std::string(k_invalid_overrides_suffix);
  // The copy holds the old bytes exactly; the writer's final line feed is left off.
  std::string content = std::move(*bytes);
  bool trailing_newline = !content.empty() && content.back() == '\n';
  if (trailing_newline) content.pop_back();
  auto written = write_file_atomically(
      platform, "display override", "display overrides", copy,
      [&content]() -> Result<std::string> { return content; }, true);
  // Without a copy the save must not go on, since it would destroy the only version of the old
  // contents.
  if (!written) return fail(written.error());
  diagnostics::log_event_string(
      diagnostics::Level::Warn, "config", "display-overrides", std::nullopt,
      std::string(path) + " was not a valid display overrides file; kept a copy as " + copy);
  return {};
}

}  // namespace

Result<LoadedDisplayOverrides> load_display_overrides(platform::Platform& platform,
                                                      std::string_view path) {
  auto bytes = read_config_file(platform, path);
  if (!bytes) {
    if (platform::is_not_found(bytes.error())) return LoadedDisplayOverrides{};
    return fail(config_read_error(path, bytes.error()));
  }
  // Gives a successful result that carries a warning. Callers thus tell a file that was read but
  // is unusable from one that could not be read, which is a failure.
  auto warn = [&](const std::string& problem) {
    return LoadedDisplayOverrides{
        DisplayOverrides{}, std::string(path) + " is invalid and was left unchanged: " + problem};
  };
  auto parsed = parse_display_overrides(*bytes);
  if (!parsed) return warn(parsed.error());
  // One bad entry discards the whole set, not just that entry; the valid ones stay in the file but
  // are not returned.
  if (auto valid = validate_display_overrides(*parsed); !valid) return warn(valid.error());
  return LoadedDisplayOverrides{std::move(*parsed), std::nullopt};
}

Status<> save_display_overrides(platform::Platform& platform, std::string_view path,
                                const DisplayOverrides& overrides) {
  if (auto valid = validate_display_overrides(overrides); !valid) return fail(valid.error());
  // Must run before the write below, which replaces the file this step inspects.
  if (auto kept = keep_invalid_file(platform, path); !kept) return fail(kept.error());
  remove_stale_temp_files(platform, path);
  return write_file_atomically(
      platform, "display override", "display overrides", path,
      [&overrides]() -> Result<std::string> { return print_display_overrides_json(overrides); },
      true);
}

Status<> validate_display_override(
    std::string_view display_id, double diagonal_inches,
    const std::optional<virtual_display::AspectRatio>& aspect_ratio) {
  if (is_blank(display_id)) return fail("display override id cannot be empty");
  double mm = diagonal_inches * 25.4;
  // isfinite is needed beside the bounds: NaN compares false with both limits and would otherwise
  // be accepted. A 24 inch diagonal gives 609.6 mm and passes.
  if (!std::isfinite(mm) || mm < 10.0 || mm > 10000.0) {
    return fail("display diagonal must be between 10 and 10000 millimetres");
  }
  if (aspect_ratio && (aspect_ratio->width == 0 || aspect_ratio->height == 0)) {
    return fail("display override aspect ratio dimensions must be positive");
  }
  return {};
}

Status<> validate_display_overrides(const DisplayOverrides& overrides) {
  if (overrides.version != 1) {
    return fail("unsupported display override version " + to_decimal(overrides.version));
  }
  const auto& rates = overrides.refresh_rates;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    // One flag gathers the blank id, the rate out of range and the duplicate, because they share a
    // message. The inner loop stops as soon as it is set.
    bool bad = is_blank(rates[i].display_id) || !refresh_in_range(rates[i].refresh_millihz);
    for (std::size_t j = 0; j < i && !bad; ++j) {
      bad = ascii_iequals(rates[j].display_id, rates[i].display_id);
    }
    if (bad) return fail("Invalid or duplicate display refresh override");
  }
  if (overrides.displays.size() > k_max_display_overrides) {
    return fail("too many display overrides");
  }
  const auto& displays = overrides.displays;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const DisplayOverride& entry = displays[i];
    if (auto valid =
            validate_display_override(entry.display_id, entry.diagonal_inches, entry.aspect_ratio);
        !valid) {
      return valid;
    }
    // Sorting is not relied on here: entries come in file order, which a hand edit may have
    // changed, so each one is compared with all before it.
    for (std::size_t j = 0; j < i; ++j) {
      if (ascii_iequals(displays[j].display_id, entry.display_id)) {
        return fail("duplicate display override id " + entry.display_id);
      }
    }
  }
  return {};
}

Status<> set_display_override(DisplayOverrides& overrides, std::string_view display_id,
                              double diagonal_inches,
                              std::optional<virtual_display::AspectRatio> aspect_ratio) {
  // Checked before the list is touched, so a refused entry leaves the set as it was.
  if (auto valid = validate_display_override(display_id, diagonal_inches, aspect_ratio); !valid) {
    return valid;
  }
  auto& displays = overrides.displays;
  auto existing = std::find_if(displays.begin(), displays.end(), [&](const DisplayOverride& entry) {
    return ascii_iequals(entry.display_id, display_id);
  });
  // The new entry replaces the old one whole: the id takes the caller's spelling, and a missing
  // aspect_ratio clears one that was set earlier.
  DisplayOverride entry{std::string(display_id), diagonal_inches, aspect_ratio};
  if (existing != displays.end()) {
    *existing = std::move(entry);
  } else {
    displays.push_back(std::move(entry));
  }
  // Restores the order by folded id after an insertion: adding "b" and then "A" leaves "A", "b".
  // Comparing unfolded ids would put every capital letter before the small ones.
  std::stable_sort(displays.begin(), displays.end(),
                   [](const DisplayOverride& a, const DisplayOverride& b) {
                     return ascii_lowercase(a.display_id) < ascii_lowercase(b.display_id);
                   });
  return {};
}

Status<> set_display_refresh_override(DisplayOverrides& overrides, std::string_view display_id,
                                      std::optional<std::uint32_t> refresh_millihz) {
  if (refresh_millihz && !refresh_in_range(*refresh_millihz)) {
    return fail("Refresh rate is outside the supported range");
  }
  // Removal comes first for a new rate as well, so a display never ends up with two entries. A
  // changed rate moves to the end: setting A in the list A, B gives B, A. Removing a rate that was
  // not there succeeds and changes nothing.
  std::erase_if(overrides.refresh_rates, [&](const DisplayRefreshOverride& entry) {
    return ascii_iequals(entry.display_id, display_id);
  });
  if (refresh_millihz) {
    overrides.refresh_rates.push_back(
        DisplayRefreshOverride{std::string(display_id), *refresh_millihz});
  }
  return {};
}

}  // namespace zavo::config
