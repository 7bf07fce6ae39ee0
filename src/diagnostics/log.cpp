#include "diagnostics/log.h"

#include <atomic>
#include <cstdio>

#include "base/text.h"

namespace zavo::diagnostics {
namespace {

std::atomic<std::uint64_t> g_session_counter{0};
std::atomic<std::uint32_t> g_process_id{0};

void print_to_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string to_string(const MappingSessionId& id) {
  return to_decimal(id.process_id) + "-" + to_decimal(id.sequence);
}

MappingSessionId new_mapping_session_id() {
  MappingSessionId id;
  id.process_id = g_process_id.load(std::memory_order_relaxed);
  id.sequence = g_session_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string_view message) {
  log_event_string(level, module, stage, session, std::string(message));
}

void log_event_string(Level level, std::string_view module, std::string_view stage,
                      std::optional<MappingSessionId> session, std::string message) {
  if (level != Level::Error) return;
  std::string line = "ZAVO error [";
  line.append(module).append(":").append(stage).append(" session=");
  line.append(session ? to_string(*session) : std::string("-"));
  line.append("]: ").append(message).append("\n");
  print_to_stderr(line);
}

}  // namespace zavo::diagnostics
