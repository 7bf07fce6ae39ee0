#pragma once
// The one logging operation of the system. It never fails its caller: trouble is printed on
// standard error and the caller goes on. Any thread may log at any time.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace zavo::diagnostics {

enum class Level { Debug, Info, Warn, Error };

struct MappingSessionId {
  std::uint32_t process_id = 0;
  std::uint64_t sequence = 0;
  friend bool operator==(const MappingSessionId&, const MappingSessionId&) = default;
};

// "4242-7".
std::string to_string(const MappingSessionId& id);

// The calling process's id, as its platform gives it, and the next value of a process-wide
// counter starting at 1.
MappingSessionId new_mapping_session_id(std::uint32_t process_id);

void log_event(Level level, std::string_view module, std::string_view stage,
               std::optional<MappingSessionId> session, std::string_view message);
// The same, taking over an owned message.
void log_event_string(Level level, std::string_view module, std::string_view stage,
                      std::optional<MappingSessionId> session, std::string message);

// Pieces of a message in order: texts as they stand, integers in decimal, floating-point
// numbers in their shortest round-trip form, booleans as true/false.
inline void append_log_piece(std::string& out, std::string_view text) {
  out.append(text);
}
inline void append_log_piece(std::string& out, const char* text) {
  if (text != nullptr) out.append(text);
}
inline void append_log_piece(std::string& out, const std::string& text) {
  out.append(text);
}
inline void append_log_piece(std::string& out, char c) {
  out.push_back(c);
}
inline void append_log_piece(std::string& out, bool value) {
  out.append(value ? "true" : "false");
}
inline void append_log_piece(std::string& out, const MappingSessionId& id) {
  out.append(to_string(id));
}
template <class T>
requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> &&
         !std::same_as<T, char>) void append_log_piece(std::string& out, T value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec == std::errc()) out.append(buffer, end);
}

// The same, the message made of `pieces` joined without separators:
// log_event_fmt(Level::Info, "cli", "startup", {}, "read ", count, " groups").
template <class... Pieces>
void log_event_fmt(Level level, std::string_view module, std::string_view stage,
                   std::optional<MappingSessionId> session, const Pieces&... pieces) {
  std::string message;
  (append_log_piece(message, pieces), ...);
  log_event_string(level, module, stage, session, std::move(message));
}

}  // namespace zavo::diagnostics
