#pragma once
// The test process's own diagnostics, kept on a machine of their own that lives as long as the
// process, so a test can look at the records the code under test logged.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "diagnostics/log.h"
#include "diagnostics/record.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/sim/machine.h"

namespace zavo::config::testing {

// Call before the code under test logs.
inline void start_logging() {
  static platform::sim::Machine* machine = [] {
    auto* created = new platform::sim::Machine;
    created->set_variable("LOCALAPPDATA", "C:\\Users\\log\\AppData\\Local");
    (void)diagnostics::init_diagnostics(created->platform());
    return created;
  }();
  (void)machine;
}

// The recent records of `module` and `stage`, oldest first; with `since`, only those logged
// after that mark (all of the recent ones when the mark itself has left them).
inline std::vector<diagnostics::Record> logged(std::string_view module, std::string_view stage,
                                               std::string_view since = {}) {
  std::vector<diagnostics::Record> found;
  diagnostics::DiagnosticsWriter* writer = diagnostics::installed_diagnostics_writer();
  if (writer == nullptr) return found;
  for (auto& record : diagnostics::copy_recent_records(*writer)) {
    if (!since.empty() && record.module == "test" && record.stage == "mark" &&
        record.message == since) {
      found.clear();
      continue;
    }
    if (record.module == module && record.stage == stage) found.push_back(std::move(record));
  }
  return found;
}

// A mark in the process's recent records, which hold every earlier test's as well: `logged`
// with it sees only what came after.
inline std::string mark_logged() {
  static std::atomic<std::uint64_t> marks{0};
  std::string mark = "mark " + to_decimal(marks.fetch_add(1) + 1);
  diagnostics::log_event_string(diagnostics::Level::Info, "test", "mark", std::nullopt, mark);
  return mark;
}

}  // namespace zavo::config::testing
