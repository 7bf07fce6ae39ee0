/*
 * Turns logging on in two stages. The first builds a writer: it finds the log path, creates the
 * folder, deletes log files with old names under the diagnostics mutex and notes the outcome as
 * records on the new writer. The second publishes that writer in one process-wide atomic pointer.
 * Several threads may run the first stage at once, but a compare-and-exchange lets one writer win;
 * the others are destroyed and their callers get the winner's path.
 */
#include "diagnostics/startup.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "base/text.h"
#include "base/version.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::diagnostics {
namespace {

// 30 days of 86,400 seconds each. File times count 100-nanosecond ticks, hence ten million to the
// second.
constexpr std::uint64_t k_thirty_days_seconds = 2'592'000;
constexpr std::uint64_t k_filetime_per_second = 10'000'000;
// Limits how many failures the warning spells out; the count in the same message still covers all
// of them.
constexpr std::size_t k_listed_failures = 5;

// Goes from null to a writer once and is never reset, so a pointer loaded from it stays valid. The
// acquire loads pair with the installing exchange, which makes the writer's fields visible to the
// loading thread.
std::atomic<DiagnosticsWriter*> g_writer{nullptr};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Eight digits, "-", six digits.
bool is_stamp(std::string_view text) {
  // The length test comes first, so reading index 8 stays in range. "12345678-123456" passes; the
  // digits are not checked to form a real date.
  if (text.size() != 15 || text[8] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 8 && !is_digit(text[i])) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr clamps the count, so a text shorter than the prefix compares unequal instead of
  // throwing.
  return text.substr(0, prefix.size()) == prefix;
}
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// prefix, a stamp, ".log" and nothing else.
bool is_prefix_stamp_log(std::string_view name, std::string_view prefix) {
  // The prefixes passed here end in "-", which ".log" does not contain, so the two cannot overlap
  // and the subtraction below cannot wrap. Unlike the fixed names, prefixes match
  // case-sensitively.
  if (!starts_with(name, prefix) || !ends_with(name, ".log")) return false;
  return is_stamp(name.substr(prefix.size(), name.size() - prefix.size() - 4));
}

// prefix, any text (also none), a stamp, ".log".
bool is_prefix_text_stamp_log(std::string_view name, std::string_view prefix) {
  if (!starts_with(name, prefix) || !ends_with(name, ".log")) return false;
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  // The stamp is taken from the end: after "elevated-", both "12345678-123456" and
  // "abc-12345678-123456" match.
  return middle.size() >= 15 && is_stamp(middle.substr(middle.size() - 15));
}

// The result is dropped because a failed note about the clean-up must not stop start-up.
void write_quietly(DiagnosticsWriter& writer, Level level, std::string message) {
  (void)write_log_record(writer, make_log_record(*writer.platform.clock, level, "diagnostics",
                                                 "retention", "-", std::move(message)));
}

}  // namespace

// Names outside these patterns are kept, among them the current "zavo.log" and its rotated
// "zavo.log.1" and "zavo.log.2".
LegacyRemoval legacy_log_removal(std::string_view name) {
  if (ascii_iequals(name, "error.log") || ascii_iequals(name, "latest.log") ||
      is_prefix_stamp_log(name, "ZAVO-")) {
    return LegacyRemoval::AtOnce;
  }
  if (ascii_iequals(name, "sunshine-actions.log") || is_prefix_stamp_log(name, "setup-") ||
      is_prefix_text_stamp_log(name, "elevated-") ||
      is_prefix_text_stamp_log(name, "native-smoke-") ||
      is_prefix_text_stamp_log(name, "programfiles-sync-") ||
      is_prefix_text_stamp_log(name, "ab-driver-verify-")) {
    return LegacyRemoval::WhenThirtyDaysOld;
  }
  return LegacyRemoval::Keep;
}

CleanupResult clean_legacy_logs(platform::Platform& platform, std::string_view folder,
                                std::uint64_t now) {
  platform::Files& files = *platform.files;
  CleanupResult result;
  auto entries = files.list_directory(folder);
  if (!entries) {
    // An unreadable folder becomes a single failure entry, so the caller can still go on to create
    // its writer.
    result.failures.push_back(std::string(folder) + ": " +
                              platform::win32_error_text(entries.error()));
    return result;
  }
  for (const platform::DirectoryEntry& entry : *entries) {
    if (entry.is_directory || entry.is_symbolic_link || !is_valid_utf8(entry.name)) continue;
    LegacyRemoval removal = legacy_log_removal(entry.name);
    if (removal == LegacyRemoval::Keep) continue;
    if (removal == LegacyRemoval::WhenThirtyDaysOld) {
      // A write time later than the scan would wrap in the unsigned subtraction below and look
      // very old, so such a file is kept.
      if (entry.last_write_time > now) continue;
      // Whole seconds are compared: at 2,591,999 the file stays, at exactly 2,592,000 it is
      // deleted.
      if ((now - entry.last_write_time) / k_filetime_per_second < k_thirty_days_seconds) continue;
    }
    std::string path = files.join(folder, entry.name);
    auto deleted = files.delete_file(path);
    if (deleted) {
      ++result.removed;
    } else if (deleted.error() != platform::k_error_file_not_found &&
               deleted.error() != platform::k_error_path_not_found) {
      result.failures.push_back(path + ": " + platform::win32_error_text(deleted.error()));
    }
  }
  return result;
}

Result<std::unique_ptr<DiagnosticsWriter>> prepare_diagnostics_writer(
    platform::Platform& platform) {
  auto path = log_file_path(platform);
  if (!path) return fail(path.error());
  platform::Files& files = *platform.files;
  auto parent = files.parent(*path);
  // A log path without a folder part means the current directory.
  std::string folder = parent && !parent->empty() ? *parent : std::string(".");
  if (auto created = platform::create_directories(files, folder); !created) {
    return fail(platform::win32_error_text(created.error()));
  }

  CleanupResult cleanup;
  // The clean-up is skipped without the lock, but the writer is still made; losing the path or the
  // folder, in contrast, ends the preparation.
  if (auto lock = acquire_diagnostics_lock(platform); !lock) {
    cleanup.failures.push_back("could not acquire the diagnostics lock: " + lock.error());
  } else {
    cleanup = clean_legacy_logs(platform, folder, platform.clock->system_time());
    // Released before the records below are written, since each of those writes acquires the mutex
    // for itself.
    lock->release();
  }

  auto writer = std::make_unique<DiagnosticsWriter>(platform, std::move(*path));
  // Must be set before the first record, because write_log_record reads it to decide whether to
  // touch the path. A path that does not exist yet leaves it false.
  writer->memory_only = files.exists(writer->log_path) && !files.is_regular_file(writer->log_path);
  if (cleanup.removed > 0) {
    write_quietly(
        *writer, Level::Info,
        "removed " + to_decimal(cleanup.removed) + " obsolete or expired legacy log file(s)");
  }
  if (!cleanup.failures.empty()) {
    std::string message = "could not clean " +
                          to_decimal(static_cast<std::uint64_t>(cleanup.failures.size())) +
                          " legacy log file(s): ";
    const std::span<const std::string> failures(cleanup.failures);
    // With seven failures the message says 7 and lists the first five.
    message += join_with_semicolons(failures.first(std::min(failures.size(), k_listed_failures)));
    write_quietly(*writer, Level::Warn, std::move(message));
  }
  return writer;
}

Result<std::string> init_diagnostics(platform::Platform& platform) {
  if (DiagnosticsWriter* installed = g_writer.load(std::memory_order_acquire)) {
    return installed->log_path;
  }
  auto prepared = prepare_diagnostics_writer(platform);
  // Nothing has been installed at this point, so a later call starts again from the beginning.
  if (!prepared) return fail(prepared.error());

  DiagnosticsWriter* expected = nullptr;
  DiagnosticsWriter* candidate = prepared->get();
  const bool memory_only = candidate->memory_only;
  std::string log_path = candidate->log_path;
  // On success the unique_ptr has to give up ownership, or it would delete the installed writer on
  // return. On failure it keeps it and deletes the losing candidate.
  if (g_writer.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) {
    // Installed for the life of the process: log calls may come until its very end.
    (void)prepared->release();
    std::string message =
        "pid=" + to_decimal(platform.environment->process_id()) +
        " version=" + std::string(k_product_version) + " build=" + std::string(k_build_number) +
        " executable=" + platform.environment->executable_path().value_or(std::string());
    // Logged after the exchange and by the winning thread alone, so racing callers do not add a
    // second start record.
    log_event_string(Level::Info, "process", "build", std::nullopt, std::move(message));
    if (memory_only) {
      return fail(log_path + " is not a regular file; log records are kept in memory only");
    }
  }
  // Loaded again rather than taken from the candidate, which is not the installed writer when the
  // exchange was lost.
  return g_writer.load(std::memory_order_acquire)->log_path;
}

DiagnosticsWriter* installed_diagnostics_writer() {
  return g_writer.load(std::memory_order_acquire);
}

}  // namespace zavo::diagnostics
