#pragma once
// Reading the log back: the latest records of every process from the three log files, this
// process's own ring, the texts of the diagnostics page and the log folder in the file manager.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "diagnostics/record.h"
#include "platform/platform.h"

namespace zavo::diagnostics {

inline constexpr std::size_t k_read_back_limit = 200;
inline constexpr std::size_t k_display_limit = 40;

// The four texts of the quick-access window's diagnostics page. The window implements them;
// each call replaces its text. UI thread only.
class QuickAccessWindow {
 public:
  virtual ~QuickAccessWindow() = default;
  virtual void set_diagnostics_summary(std::string text) = 0;  // the latest error
  virtual void set_diagnostics_text(std::string text) = 0;     // the record list
  virtual void set_log_file_text(std::string text) = 0;        // the log path line
  virtual void set_last_error_text(std::string text) = 0;      // the read-failure notice
};

// The latest 200 records that parse across zavo.log.2, zavo.log.1 and zavo.log, oldest first,
// read under the diagnostics lock.
Result<std::vector<Record>> read_log_file_records(platform::Platform& platform);
// A copy of this process's ring, oldest first; empty before start-up.
std::vector<Record> recent_log_records();

// Fills the four texts; never fails, each text has a fallback.
void build_diagnostic_report(platform::Platform& platform, QuickAccessWindow& window);

// Opens the log folder in the file manager; a failure is a text for the user.
Status<> open_log_folder(platform::Platform& platform);

// True when this process's newest record is an ERROR with exactly this message.
bool last_error_matches(std::string_view message);

}  // namespace zavo::diagnostics
