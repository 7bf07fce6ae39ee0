#pragma once
// The one logging operation of the system. It never fails its caller: trouble is printed on
// standard error and the caller goes on. Any thread may log at any time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavo::diagnostics {

enum class Level { Debug, Info, Warn, Error };

struct MappingSessionId {
  std::uint32_t process_id = 0;
  std::uint64_t sequence = 0;
  friend bool operator==(const MappingSessionId&, const MappingSessionId&) = default;
};

// "4242-7".
std::string to_string(const MappingSessionId& id);

// The calling process's id and the next value of a process-wide counter starting at 1.
MappingSessionId new_mapping_session_id();

void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string_view message);
// The same, taking over an owned message.
void log_event_string(Level level, std::string_view module, std::string_view stage,
                      std::optional<MappingSessionId> session, std::string message);

}  // namespace zavo::diagnostics
