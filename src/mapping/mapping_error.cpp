/*
 * Builds the errors that session operations return and turns them into text. The factories pair a
 * stage with a message and, where one group is concerned, its id; the cleanup helpers extend a
 * finished error instead of replacing it. One text form serves readers and the stream operator,
 * the other shows every field.
 */
#include "mapping/mapping_error.h"

#include "base/text.h"
#include "platform/errors.h"

namespace zavo::mapping {
std::string MappingError::display() const {
  std::string out;
  // Tests presence, not value: group 0 still gets its prefix, as in "group 0 mode: …", while an
  // error without a group starts at the stage.
  if (group_id) {
    out += "group ";
    out += to_decimal(*group_id);
    out += ' ';
  }
  out += stage;
  out += ": ";
  out += message;
  return out;
}

std::string MappingError::debug() const {
  std::string out = "MappingError { stage: ";
  out += debug_quoted(stage);
  out += ", group_id: ";
  // Prints Some(3) or None, so a missing group cannot be mistaken for group 0.
  out += group_id ? "Some(" + to_decimal(*group_id) + ")" : std::string("None");
  out += ", message: ";
  out += debug_quoted(message);
  out += ", cleanup_incomplete: ";
  out += cleanup_incomplete ? "true" : "false";
  out += ", retryable: ";
  out += retryable ? "true" : "false";
  out += " }";
  return out;
}

std::ostream& operator<<(std::ostream& out, const MappingError& error) {
  return out << error.display();
}

MappingError mapping_error(std::string_view stage, const display::DisplayError& error) {
  // The stage is kept as a view, so its text must outlive the error, as the k_stage_* constants
  // do.
  return {stage, std::nullopt, error.message()};
}

MappingError group_mapping_error(std::uint32_t group_id, std::string_view stage,
                                 std::string message) {
  return {stage, group_id, std::move(message)};
}

MappingError group_display_error(std::uint32_t group_id, std::string_view stage,
                                 const display::DisplayError& error) {
  return {stage, group_id, error.message()};
}

MappingError device_mapping_error(const virtual_display::WindowsError& error) {
  return {k_stage_device, std::nullopt, error.message()};
}

MappingError cancelled_error() {
  return {k_stage_cancelled, std::nullopt, "mapping startup was cancelled"};
}

Status<MappingError> check_start_cancelled(const virtual_display::StartupCancel& cancel) {
  if (!cancel.is_cancelled()) return {};
  return fail(cancelled_error());
}

MappingError recovery_stage_error(std::uint32_t group_id) {
  return {k_stage_recovery, group_id, "virtual source disappeared while recovering the renderer"};
}

MappingError append_incomplete_cleanup(MappingError error, std::string_view text) {
  // The first failure's stage, group and retryable flag survive; only the cleanup flag and the
  // message change.
  error.cleanup_incomplete = true;
  error.message += "; rollback was incomplete: ";
  error.message += text;
  return error;
}

MappingError append_incomplete_rollback(MappingError error, const MappingError& rollback) {
  return append_incomplete_cleanup(std::move(error), rollback.display());
}

}  // namespace zavo::mapping
