#pragma once
// The mapping plan file: one JSON document naming the groups that `zavo plan` checks or runs.
#include <string_view>
#include <variant>

#include "base/result.h"
#include "json/reader.h"
#include "main/console_error.h"
#include "mapping/plan.h"
#include "platform/errors.h"
#include "platform/platform.h"

namespace zavo::cli {

// The file could not be read: the system's error, with no text of our own.
struct PlanFileIoError {
  platform::Win32Error code = 0;
};

// Either the file could not be read, or its text is not a plan (the JSON reader's error, with
// the line and column where reading stopped).
using PlanFileError = std::variant<PlanFileIoError, json::Error>;

// Reads the whole file, then the plan from its bytes. Checks structure and types only: whether
// the plan can run is `mapping::validate_plan`'s question. Writes and logs nothing.
Result<mapping::MappingPlan, PlanFileError> read_plan_file(platform::Platform& platform,
                                                           std::string_view path);

// The plan read from a document's bytes.
json::Expected<mapping::MappingPlan> parse_plan(std::string_view bytes);

ConsoleError to_console_error(const PlanFileError& error);

}  // namespace zavo::cli
