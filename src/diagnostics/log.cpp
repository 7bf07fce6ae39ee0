/*
 * Turns a log call into a record and hands it to the installed writer. Both entry points meet in
 * log_event_string, which first makes the session text, "-" when there is none. Without a writer,
 * errors go straight to standard error and lower levels are dropped. With one, a failed write or a
 * thrown standard exception ends as one line on standard error. The only state kept here is the
 * counter behind new session ids.
 */
#include "diagnostics/log.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "base/text.h"
#include "diagnostics/record.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/environment.h"

namespace zavo::diagnostics {
namespace {

std::atomic<std::uint64_t> g_session_counter{0};

// Before start-up there is no platform to print through.
void print_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string to_string(const MappingSessionId& id) {
  return to_decimal(id.process_id) + "-" + to_decimal(id.sequence);
}

MappingSessionId new_mapping_session_id(std::uint32_t process_id) {
  MappingSessionId id;
  id.process_id = process_id;
  // fetch_add returns the value before the addition, so the first id gets 0 + 1 = 1. Relaxed order
  // is enough: threads need distinct numbers, and no other data is published through the counter.
  id.sequence = g_session_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string_view message) {
  log_event_string(level, module, stage, session, std::string(message));
}

void log_event_string(Level level, std::string_view module, std::string_view stage,
                      std::optional<MappingSessionId> session, std::string message) {
  std::string session_text = session ? to_string(*session) : std::string("-");
  DiagnosticsWriter* writer = installed_diagnostics_writer();
  if (writer == nullptr) {
    if (level != Level::Error) return;
    std::string line = "ZAVO error [";
    line.append(module).append(":").append(stage).append(" session=").append(session_text);
    line.append("]: ").append(message).append("\n");
    print_to_stderr(line);
    return;
  }
  std::string failure;
  try {
    Record record = make_log_record(*writer->platform.clock, level, module, stage,
                                    std::move(session_text), std::move(message));
    auto written = write_log_record(*writer, std::move(record));
    if (written) return;
    failure = std::move(written.error());
  } catch (const std::exception& error) {
    // Logging never fails its caller, not even when memory runs out.
    failure = error.what();
  }
  writer->platform.environment->write_stderr("ZAVO diagnostics write failed: " + failure + "\n");
}

}  // namespace zavo::diagnostics
