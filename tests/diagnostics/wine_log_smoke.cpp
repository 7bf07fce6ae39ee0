// The log through the real Windows calls: run with "<marker> <folder>", it starts diagnostics,
// writes an ERROR record holding the marker, reads the log files back, and rotates a small log
// in <folder>. Prints one "<check>=ok" line per check.
#include <string>
#include <vector>

#include "diagnostics/log.h"
#include "diagnostics/report.h"
#include "diagnostics/startup.h"
#include "diagnostics/writer.h"
#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

using namespace zavo;
using namespace zavo::diagnostics;

platform::Platform& p() {
  return platform::default_platform();
}

void say(const std::string& line) {
  (void)p().environment->write_stdout(line + "\n");
}

// Prints the outcome and passes it on, so a caller can report a check and return it in one step.
bool check(bool ok, const std::string& what) {
  say(what + (ok ? "=ok" : "=FAILED"));
  return ok;
}

// Follows one ERROR record through both places it must reach: the ring in this process and the
// files on disk. The marker tells it apart from records of earlier runs.
bool log_and_read_back(const std::string& marker) {
  auto path = init_diagnostics(p());
  if (!path) {
    say("init: " + path.error());
    return check(false, "init");
  }
  say("log=" + *path);
  check(true, "init");
  log_event_fmt(Level::Error, "smoke", "wine",
                new_mapping_session_id(p().environment->process_id()), "marker ", marker,
                " with \"quotes\"\nand a line break");
  // The ring must give the message back with its quotes and line feed unchanged.
  bool in_ring = last_error_matches("marker " + marker + " with \"quotes\"\nand a line break");
  check(in_ring, "ring");

  auto records = read_log_file_records(p());
  if (!records) say("read: " + records.error());
  bool found = false;
  bool started = false;
  if (records) {
    // Looks through all the records, since the two wanted ones may stand anywhere among older
    // entries. A position of 0 means that the message begins with "pid=".
    for (const Record& record : *records) {
      found = found || (record.message.find("marker " + marker) != std::string::npos &&
                        record.level == Level::Error && !record.local_time.empty());
      started = started || (record.stage == "build" && record.message.find("pid=") == 0);
    }
  }
  // The && stops at the first failure, so "readback" is not printed when "start-record" has
  // failed.
  return check(started, "start-record") && check(found, "readback") && in_ring;
}

bool rotation(const std::string& folder) {
  platform::Files& files = *p().files;
  std::string path = files.join(folder, "zavo.log");
  // With a cap of 400 bytes and more than 100 bytes per line, at most three records fit into a
  // file. Twelve records therefore need at least four files' worth of room, which forces three
  // rotations and the loss of the oldest records.
  DiagnosticsWriter writer(p(), path, 400);
  for (int i = 0; i < 12; ++i) {
    Record record{1, "", Level::Info, "smoke", "rotate", "-", std::string(100, 'a' + i)};
    if (auto written = write_log_record(writer, record); !written) {
      say("write: " + written.error());
      return check(false, "rotation");
    }
  }
  auto newest = files.read_file(path);
  auto first = files.read_file(rotated_log_path(files, path, 1));
  auto second = files.read_file(rotated_log_path(files, path, 2));
  // Each record repeats its own letter, so the newest file must contain the run of 'l', the
  // twelfth. A file numbered 3 would mean that the oldest was kept instead of dropped.
  bool ok = newest && first && second && newest->size() <= 400 && first->size() <= 400 &&
            second->size() <= 400 &&
            newest->find(std::string(100, 'a' + 11)) != std::string::npos &&
            !files.exists(rotated_log_path(files, path, 3));
  return check(ok, "rotation");
}

}  // namespace

int program_main(zavo::platform::ProgramArguments arguments) {
  if (arguments.values.size() != 2) {
    say("usage: zavo_diagnostics_smoke MARKER FOLDER");
    return 2;
  }
  bool ok = log_and_read_back(arguments.values[0]);
  // The call stands left of && so that rotation is tested even after the first part has failed.
  ok = rotation(arguments.values[1]) && ok;
  if (ok) say("smoke=ok");
  return ok ? 0 : 1;
}
