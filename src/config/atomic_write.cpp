/*
 * Stores a configuration by writing it to a temporary file beside the target and moving that into
 * place as the last step, so a failure before the move leaves an existing target as it was.
 * write_file_atomically keeps the order: folder, temporary file, rendering, writing, flushing,
 * closing, move. Once the temporary file exists, each failure goes through `discard`, which
 * removes it. Files left by processes that ended in between are for remove_stale_temp_files, which
 * parses the names create_temp_config_file builds, so the two must change together.
 */
#include "config/atomic_write.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "config/document.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/processes.h"

namespace zavo::config {

namespace {

// One counter for the whole process, so concurrent writers never try the same name.
std::atomic<std::uint64_t> g_temp_counter{0};

std::string system_text(platform::Win32Error code) {
  return platform::win32_error_text(code);
}

// Writes all of `bytes`, continuing after a short write. A write that stores nothing is a full
// disk as far as the caller is concerned.
Status<platform::Win32Error> write_all(platform::WritableFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    auto written = file.write(bytes);
    if (!written) return fail(written.error());
    if (*written == 0) return fail(platform::k_error_disk_full);
    // The `min` keeps the cut inside the view, since remove_prefix is undefined beyond its size.
    bytes.remove_prefix(std::min(*written, bytes.size()));
  }
  return {};
}

// A name without any folder part, which lives in the current folder. An empty path, a root and
// a drive ("C:", "C:name") are not.
bool is_bare_file_name(platform::Files& files, std::string_view path) {
  if (path.empty() || files.file_name(path) != path) return false;
  // A letter and a colon in front are refused here, whatever `file_name` makes of such a path.
  bool drive = path.size() >= 2 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return !drive;
}

// A run of decimal digits, nothing else.
std::optional<std::uint64_t> digits_value(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so `end` must also be checked: "12a"
  // is refused. A value beyond 64 bits comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

Result<TempFile> create_temp_config_file(platform::Platform& platform, std::string_view folder,
                                         std::string_view target) {
  platform::Files& files = *platform.files;
  std::string base = files.file_name(target);
  // A target without a usable name still gets a well-formed temporary one.
  if (base.empty() || !is_valid_utf8(base)) base = "config.json";
  const std::string pid = to_decimal(platform.environment->process_id());
  for (int attempt = 0; attempt < k_temp_file_attempts; ++attempt) {
    const std::uint64_t counter = g_temp_counter.fetch_add(1);
    // For the target config.json, process 42 and counter 7 this is ".config.json.42.7.tmp". The
    // process id keeps processes apart, and the counter keeps the writers of one process apart.
    std::string name = "." + base + "." + pid + "." + to_decimal(counter) + ".tmp";
    std::string path = folder.empty() ? name : files.join(folder, name);
    auto file = files.create_new(
        path, platform::k_share_read | platform::k_share_write | platform::k_share_delete);
    if (file) return TempFile{std::move(path), std::move(*file)};
    // The name is taken, for example by a leftover of an earlier process with the same id, so the
    // next round tries the next counter value. Any other error ends the search at once.
    if (file.error() == platform::k_error_file_exists ||
        file.error() == platform::k_error_already_exists) {
      continue;
    }
    return fail("could not create temporary config " + path + ": " + system_text(file.error()));
  }
  return fail("could not allocate a unique temporary config file");
}

void remove_stale_temp_files(platform::Platform& platform, std::string_view target) {
  platform::Files& files = *platform.files;
  // Without process calls there is no telling whether a file's writer still runs, so nothing is
  // deleted.
  if (platform.processes == nullptr) return;
  std::string prefix(1, '.');
  prefix.append(files.file_name(target)).push_back('.');
  auto folder = files.parent(target);
  auto entries = files.list_directory(folder ? *folder : std::string("."));
  if (!entries) return;
  const std::uint32_t own = platform.environment->process_id();
  for (const platform::DirectoryEntry& entry : *entries) {
    std::string_view name = entry.name;
    if (entry.is_directory || !name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    // Leaves "42.7" from the example name; 4 is the length of ".tmp". If prefix and suffix share a
    // dot, as in ".config.json.tmp", the count wraps, substr stops at the end, and the remaining
    // "tmp" is skipped for having no dot.
    name = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) continue;
    auto pid = digits_value(name.substr(0, dot));
    // The upper limit matters because of the cast below, which would turn 4294967338 into process
    // 42.
    if (!pid || !digits_value(name.substr(dot + 1)) || *pid > UINT32_MAX) continue;
    const auto process = static_cast<std::uint32_t>(*pid);
    // A running process may be in the middle of a write, and so may another thread of this one. If
    // the id was reused by a different process, the file just stays until a later call.
    if (process == own || platform.processes->is_running(process)) continue;
    (void)files.delete_file(folder ? files.join(*folder, entry.name) : entry.name);
  }
}

Status<> replace_file_atomically(platform::Files& files, std::string_view temp_path,
                                 std::string_view target) {
  Status<platform::Win32Error> moved;
  if (files.exists(target)) {
    moved = files.replace_file(target, temp_path);
    // The target vanished between the look and the replace: there is nothing left to replace,
    // so the plain move below puts the new file in place.
    if (!moved && moved.error() == platform::k_error_file_not_found) {
      moved = files.move_file(temp_path, target, true);
    }
  } else {
    moved = files.move_file(temp_path, target, true);
  }
  if (!moved) {
    return fail("could not atomically replace " + std::string(target) + ": " +
                system_text(moved.error()));
  }
  return {};
}

Status<> create_file_atomically(platform::Files& files, std::string_view temp_path,
                                std::string_view target) {
  // The move itself decides whether the target is free; a look at it beforehand would leave a gap
  // in which another writer could create it.
  auto moved = files.move_file(temp_path, target, false);
  if (!moved) {
    return fail("could not atomically create " + std::string(target) + ": " +
                system_text(moved.error()));
  }
  return {};
}

Status<> write_file_atomically(platform::Platform& platform, std::string_view path_label,
                               std::string_view description, std::string_view target,
                               DocumentRenderer render, bool replace) {
  platform::Files& files = *platform.files;
  auto parent = files.parent(target);
  std::string folder;
  if (parent) {
    folder = *parent;
  } else if (!is_bare_file_name(files, target)) {
    // An empty path, a drive or a root: there is no folder to put a sibling in.
    return fail(std::string(path_label) + " path has no parent directory");
  }
  // A bare file name lives in the current folder, which exists.
  if (!folder.empty()) {
    if (auto created = platform::create_directories(files, folder); !created) {
      return fail("could not create " + folder + ": " + system_text(created.error()));
    }
  }

  // The file goes into the target's own folder so that the final move stays on one volume, where
  // it can be a rename and not a copy.
  auto temp = create_temp_config_file(platform, folder, target);
  if (!temp) return fail(std::move(temp.error()));

  // Closes before deleting, since an open handle can keep the file in place. The results of both
  // calls are dropped so that the caller gets the first failure, the one that matters.
  auto discard = [&](std::string message) -> Status<> {
    if (temp->file) (void)temp->file->close();
    temp->file.reset();
    (void)files.delete_file(temp->path);
    return fail(std::move(message));
  };

  auto text = render();
  if (!text) {
    return discard("could not serialize " + std::string(description) + ": " + text.error());
  }
  auto written = write_all(*temp->file, *text);
  // Each step runs only if the one before succeeded, so `written` holds the first error. The flush
  // must come before the move; otherwise the target's name could refer to data that is not on the
  // disk yet.
  if (written) written = write_all(*temp->file, "\n");
  if (written) written = temp->file->flush();
  if (!written) {
    return discard("could not write temporary " + std::string(description) + " " + temp->path +
                   ": " + system_text(written.error()));
  }
  // The data is on the disk; a failure to close the handle loses nothing.
  (void)temp->file->close();
  // With the handle gone, a `discard` after a failed move skips the close and just deletes the
  // file.
  temp->file.reset();

  auto moved = replace ? replace_file_atomically(files, temp->path, target)
                       : create_file_atomically(files, temp->path, target);
  if (!moved) return discard(std::move(moved.error()));
  return {};
}

// Does not validate; both callers do that first. The renderer refers to `config` without copying
// it, which holds because it is run before this call returns.
Status<> write_app_config_file(platform::Platform& platform, std::string_view path,
                               const AppConfig& config, bool replace) {
  return write_file_atomically(
      platform, "config", "config", path,
      [&]() -> Result<std::string> { return print_app_config_json(config); }, replace);
}

Status<> write_config_file(platform::Platform& platform, std::string_view path,
                           const AppConfig& config) {
  // Checked before anything touches the disk, so an invalid configuration creates neither a folder
  // nor a temporary file.
  if (auto valid = validate_app_config(config); !valid) return valid;
  return write_app_config_file(platform, path, config, true);
}

Status<> write_config_file_exclusive(platform::Platform& platform, std::string_view path,
                                     const AppConfig& config) {
  if (auto valid = validate_app_config(config); !valid) return valid;
  return write_app_config_file(platform, path, config, false);
}

}  // namespace zavo::config
