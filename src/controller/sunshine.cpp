/*
 * Runs the instance manager script through PowerShell on a dedicated thread, one request at a
 * time, and works out port bases for stream-only groups. Requests move from the channel into a
 * local queue, where Starts overtaken by a stop are removed; a remaining request becomes a script
 * run whose last non-blank output line is read as a JSON reply. A Start's outcome goes back to the
 * controller as a message, while a failed stop is only logged. Closing needs a Shutdown before the
 * join.
 */
#include "controller/sunshine.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "base/result.h"
#include "base/text.h"
#include "diagnostics/log.h"
#include "json/reader.h"
#include "json/record.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace zavo::controller {
namespace {

using namespace std::chrono_literals;
using diagnostics::Level;

constexpr std::string_view k_module = "sunshine";
constexpr std::string_view k_manager_name = "manage-sunshine-instance.ps1";
constexpr std::string_view k_manager_missing =
    "The Sunshine instance manager is missing from this installation";
// The number is repeated in the time-out text of start_sunshine_instance, and the 60 below in that
// of stop_all_sunshine_instances, so each pair has to change together.
constexpr platform::Duration k_start_timeout = 120s;
constexpr platform::Duration k_stop_all_timeout = 60s;
// Only the reply line and the last of the error stream are ever read.
constexpr std::size_t k_output_kept = 64 * 1024;

// Decoded as UTF-8, invalid sequences replaced with U+FFFD.
std::string decoded(std::string_view bytes) {
  return is_valid_utf8(bytes) ? std::string(bytes) : utf16_to_utf8(utf8_to_utf16(bytes));
}

// The last line that is not blank, trimmed; nothing when every line is.
std::optional<std::string> last_nonblank_line(std::string_view text) {
  std::size_t end = text.size();
  while (true) {
    // At end 0, end - 1 would wrap to npos and rfind would search the whole text again, so that
    // case counts as having no line feed left.
    const std::size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
    std::string_view line = text.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_unicode_whitespace(line);
    if (!line.empty()) return std::string(line);
    if (begin == 0) return std::nullopt;
    // Steps back over the line feed before the blank line. For "a\n\n" the end goes 3, 2, 1, and
    // the third pass returns "a".
    end = begin - 1;
  }
}

json::Expected<ScriptResponse> read_script_response(json::Reader& reader) {
  static constexpr json::Member k_members[] = {{"ok", json::Presence::Required},
                                               {"port", json::Presence::Nullable},
                                               {"pid", json::Presence::Nullable},
                                               {"message", json::Presence::Nullable}};
  static constexpr json::RecordShape k_shape{"struct ScriptResponse", k_members, true};
  ScriptResponse response;
  // The index is the member's place in k_members, so the cases follow that order; reordering the
  // table alone would put values in the wrong fields.
  auto done = json::read_record(reader, k_shape, [&](std::size_t index, json::Reader& r) {
    switch (index) {
      case 0:
        return json::store(r.read_bool(), response.ok);
      case 1: {
        auto port = r.read_unsigned(65535, "u16");
        if (!port) return json::Done(fail(std::move(port.error())));
        response.port = static_cast<std::uint16_t>(*port);
        return json::Done{};
      }
      case 2:
        return json::store(r.read_u32(), response.pid);
      default:
        return json::store(r.read_string(), response.message);
    }
  });
  if (!done) return fail(std::move(done.error()));
  return response;
}

std::string exit_status_text(std::uint32_t exit_code) {
  // The cast prints codes with the top bit set as negative numbers: 0xC0000005 becomes
  // -1073741819. abnormal_end gives the same code in hexadecimal.
  return to_decimal(static_cast<std::int32_t>(exit_code));
}

// How a script that ended abnormally ended: ", exit code 0xC0000005", or ", signal 11" for a
// posix child a signal ended; nothing for a normal exit.
std::string abnormal_end(const platform::RunOutput& output) {
  if (output.signal != 0) return ", signal " + to_decimal(output.signal);
  if (output.exit_code == 0) return {};
  return ", exit code " + hex32(output.exit_code);
}

// What differs between the two actions: their arguments, time-out and texts.
struct ScriptAction {
  std::vector<std::string> arguments;
  platform::Duration timeout;
  std::string_view launch_failed;  // followed by the system's error text
  std::string_view timed_out;
  std::string_view exit_status;  // followed by the exit code
};

// Runs the script and reads its reply; the reply's failure becomes the error.
Result<ScriptResponse> run_script(platform::Platform& platform, ScriptAction action) {
  auto script = locate_sunshine_manager(platform);
  if (!script) return fail(std::move(script.error()));
  auto command = powershell_command(platform, *script);
  if (!command)
    return fail(std::string(action.launch_failed) + platform::win32_error_text(command.error()));
  for (auto& argument : action.arguments) command->arguments.push_back(std::move(argument));
  // A Windows command line ends at its first NUL, so an embedded one would cut off the remaining
  // arguments. The check runs after the action's arguments are appended, so it covers the display
  // id too.
  for (const auto& argument : command->arguments) {
    if (argument.find('\0') != std::string::npos) {
      return fail("Sunshine manager argument contains a NUL character");
    }
  }
  command->timeout = action.timeout;
  command->output_limit = k_output_kept;
  auto output = platform.processes->run(*command);
  if (!output)
    return fail(std::string(action.launch_failed) + platform::win32_error_text(output.error()));
  if (output->timed_out) return fail(std::string(action.timed_out));
  auto response =
      parse_script_response(output->standard_output, output->standard_error, abnormal_end(*output));
  if (!response) return response;
  // Success needs both signs, exit code 0 and ok true. The script's own message is preferred;
  // without one, a Start with ok false and exit code 0 fails with "Sunshine manager exited with
  // status 0".
  if (output->exit_code != 0 || !response->ok) {
    if (response->message) return fail(std::move(*response->message));
    return fail(std::string(action.exit_status) + exit_status_text(output->exit_code));
  }
  return response;
}

std::string_view capture_word(bool wgc) {
  return wgc ? "wgc" : "auto";
}

bool is_start(const SunshineRequest& request) {
  return std::holds_alternative<SunshineRequest::Start>(request.value);
}

// The controller sends StopAll or Shutdown when a run ends: the Starts queued before it
// belong to that run and are dropped, so that an ending run never waits for its queued scripts.
void drop_ended_starts(std::deque<SunshineRequest>& pending) {
  // Searches backwards for the newest stop. Start 1, StopAll, Start 2 becomes StopAll, Start 2;
  // with no stop queued the queue stays as it is.
  const auto last_stop = std::find_if(pending.rbegin(), pending.rend(),
                                      [](const SunshineRequest& r) { return !is_start(r); });
  if (last_stop == pending.rend()) return;
  const auto stop = last_stop.base() - 1;
  for (auto request = pending.begin(); request != stop; ++request) {
    if (!is_start(*request)) continue;
    diagnostics::log_event_fmt(Level::Info, k_module, "instance", std::nullopt,
                               "dropped the start of group ",
                               std::get<SunshineRequest::Start>(request->value).group_id,
                               ": its run ended before it began");
  }
  // The range ends before the last stop, so that stop and later Starts stay; earlier stops stay
  // too, since is_start does not match them. Logging comes first because remove_if moves other
  // requests over the dropped ones.
  pending.erase(std::remove_if(pending.begin(), stop, is_start), stop);
}

void run_worker(platform::Platform& platform, Receiver<SunshineRequest> requests,
                ControllerSender controller) {
  std::deque<SunshineRequest> pending;  // taken from the channel, not yet handled
  while (true) {
    // Blocks only while nothing is queued. A recv without a value ends the worker with no final
    // StopAll.
    if (pending.empty()) {
      auto next = requests.recv();
      if (!next) return;
      pending.push_back(std::move(*next));
    }
    while (auto more = requests.try_recv()) pending.push_back(std::move(*more));
    // The channel has just been drained again, so a stop sent during a long Start removes the
    // Starts queued ahead of it. A script already running is waited for, not interrupted.
    drop_ended_starts(pending);
    SunshineRequest request = std::move(pending.front());
    pending.pop_front();
    if (std::holds_alternative<SunshineRequest::StopAll>(request.value)) {
      if (auto stopped = stop_all_sunshine_instances(platform); !stopped) {
        diagnostics::log_event(Level::Warn, k_module, "stop-all", std::nullopt, stopped.error());
      }
      continue;
    }
    if (std::holds_alternative<SunshineRequest::Shutdown>(request.value)) {
      if (auto stopped = stop_all_sunshine_instances(platform); !stopped) {
        diagnostics::log_event(Level::Warn, k_module, "shutdown", std::nullopt, stopped.error());
      }
      return;
    }
    auto& start = std::get<SunshineRequest::Start>(request.value);
    const std::string_view capture = capture_word(start.wgc);
    auto started =
        start_sunshine_instance(platform, start.group_id, start.display_id, start.port, start.wgc);
    // The display id is moved only now, after the call above has read it through a view. The
    // generation comes from the request, so a late report still names the run that asked.
    ControllerMessage::SunshineStarted report{std::move(start.display_id),
                                              std::nullopt,
                                              start.generation,
                                              std::nullopt,
                                              start.group_id,
                                              start.port};
    if (started) {
      diagnostics::log_event_fmt(Level::Info, k_module, "instance", std::nullopt, "started group ",
                                 start.group_id, " on port ", started->port, " (pid ", started->pid,
                                 ", capture=", capture, ")");
      report.deployed_port = started->port;
    } else {
      diagnostics::log_event_fmt(Level::Error, k_module, "instance", std::nullopt,
                                 "starting group ", start.group_id, " with capture=", capture,
                                 " failed: ", started.error());
      report.error = std::move(started.error());
    }
    (void)controller.send(ControllerMessage{std::move(report)});
  }
}

}  // namespace

Result<std::uint16_t> sunshine_port_base(std::size_t index) {
  // Keeps the cast below lossless: without it a 64-bit index of 4294967296 would become 0 and get
  // the first base.
  if (index > 65535) return fail("Too many Sunshine instances for the available port range");
  const std::uint32_t product = static_cast<std::uint32_t>(index) * k_sunshine_port_stride;
  if (product > 65535 || k_sunshine_first_port + product > 65535) {
    return fail("Sunshine port allocation overflowed");
  }
  const std::uint32_t base = k_sunshine_first_port + product;
  // A base that fits is not enough: the last port of its family has to fit too. A base of 65535
  // passes only when a family is a single port.
  if (base + (k_sunshine_family_ports - 1) > 65535) {
    return fail("No complete Sunshine port family remains");
  }
  return static_cast<std::uint16_t>(base);
}

Result<SunshinePorts> reserve_sunshine_ports(
    const std::vector<mapping::MappingGroupRequest>& groups) {
  SunshinePorts ports;
  // The position counts mirror groups too, although they get no port. With a mirror group first
  // and a stream-only group second, the latter gets the base of index 1 and that of index 0 stays
  // unused. Ports are computed here, not opened.
  for (std::size_t position = 0; position < groups.size(); ++position) {
    if (!std::holds_alternative<mapping::StreamOnlyRoute>(groups[position].route)) continue;
    auto base = sunshine_port_base(position);
    if (!base) return fail(std::move(base.error()));
    ports[groups[position].id] = *base;
  }
  return ports;
}

Result<ScriptResponse> parse_script_response(std::string_view standard_output,
                                             std::string_view standard_error,
                                             std::string_view how_it_ended) {
  // Output before the last non-blank line is ignored, so the script may print other lines ahead of
  // its JSON. With no such line, the error text is built from the way the process ended and its
  // error stream.
  const auto line = last_nonblank_line(decoded(standard_output));
  if (!line) {
    const std::string errors = decoded(standard_error);
    const std::string_view trimmed = trim_unicode_whitespace(errors);
    std::string text = "Sunshine manager returned no result" + std::string(how_it_ended);
    if (trimmed.empty()) return fail(std::move(text));
    return fail(text + ": " + std::string(trimmed));
  }
  json::Reader reader(*line);
  auto response = json::read_document(reader, read_script_response);
  if (!response) {
    return fail("Sunshine manager returned invalid JSON (" + response.error().text() +
                "): " + *line);
  }
  return std::move(*response);
}

Result<std::string> locate_sunshine_manager(platform::Platform& platform) {
  platform::Files& files = *platform.files;
  std::vector<std::string> candidates;
  // The copy beside the program comes first, as the loop below takes the first regular file. A
  // failed lookup of the program path is no error by itself; it leaves one candidate fewer.
  if (auto program = platform.environment->executable_path()) {
    if (auto folder = files.parent(*program)) {
      candidates.push_back(files.join(files.join(*folder, "installer"), k_manager_name));
    }
  }
#ifdef ZAVO_SCRIPT_FALLBACK_FOLDER
  candidates.push_back(
      files.join(files.join(ZAVO_SCRIPT_FALLBACK_FOLDER, "installer"), k_manager_name));
#endif
  for (auto& candidate : candidates) {
    if (files.is_regular_file(candidate)) return std::move(candidate);
  }
  return fail(std::string(k_manager_missing));
}

Result<platform::RunRequest, platform::Win32Error> powershell_command(platform::Platform& platform,
                                                                      std::string_view script) {
  auto system = platform.environment->system_directory();
  if (!system) return fail(platform::k_error_file_not_found);
  platform::Files& files = *platform.files;
  platform::RunRequest request;
  request.program =
      files.join(files.join(files.join(*system, "WindowsPowerShell"), "v1.0"), "powershell.exe");
  // "-File" and the script have to stay last: PowerShell passes what follows them to the script,
  // and run_script appends the action's arguments there.
  request.arguments = {"-NoLogo", "-NoProfile", "-NonInteractive",  "-ExecutionPolicy",
                       "Bypass",  "-File",      std::string(script)};
  request.hide_window = true;
  return request;
}

Result<SunshineInstance> start_sunshine_instance(platform::Platform& platform,
                                                 std::uint32_t group_id,
                                                 std::string_view display_id, std::uint16_t port,
                                                 bool wgc) {
  auto response = run_script(
      platform, ScriptAction{{"-Action", "Start", "-GroupId", to_decimal(group_id), "-DisplayId",
                              std::string(display_id), "-Port", to_decimal(std::uint32_t{port}),
                              "-Capture", std::string(capture_word(wgc))},
                             k_start_timeout,
                             "Couldn\u2019t launch the Sunshine manager: ",
                             "Sunshine manager did not finish within 120 seconds",
                             "Sunshine manager exited with status "});
  if (!response) return fail(std::move(response.error()));
  // The reply format leaves port and pid optional because StopAll shares it, so a Start checks
  // them here. The port returned is the one the script reports, which may differ from `port`.
  if (!response->port) return fail("Sunshine manager did not report its deployed port");
  if (!response->pid) return fail("Sunshine manager did not report its process ID");
  return SunshineInstance{*response->pid, *response->port};
}

Status<> stop_all_sunshine_instances(platform::Platform& platform) {
  auto response = run_script(platform, ScriptAction{{"-Action", "StopAll"},
                                                    k_stop_all_timeout,
                                                    "Couldn\u2019t launch Sunshine cleanup: ",
                                                    "Sunshine cleanup did not finish within 60 "
                                                    "seconds",
                                                    "Sunshine cleanup exited with status "});
  if (!response) return fail(std::move(response.error()));
  return {};
}

Result<SunshineWorker> spawn_sunshine_worker(platform::Platform& platform,
                                             ControllerSender controller) {
  auto [sender, receiver] = make_channel<SunshineRequest>();
  // The lambda keeps a reference to `platform`, which therefore has to outlive the thread. The
  // receiver sits in a shared_ptr, so a copy of the closure would share the one channel end.
  auto thread = platform::NamedThread::spawn(
      "zavo-sunshine",
      [&platform, receiver = std::make_shared<Receiver<SunshineRequest>>(std::move(receiver)),
       controller = std::move(controller)]() mutable {
        run_worker(platform, std::move(*receiver), std::move(controller));
      });
  if (!thread) return fail("failed to start the Sunshine worker: " + thread.error());
  return SunshineWorker{std::move(sender), std::move(*thread)};
}

// Sends Shutdown before joining, as the worker could otherwise stay in recv. The join waits for a
// running script and then the final cleanup, so a Start just begun can hold it for 120 and then 60
// seconds by the script time-outs. Queued Starts add nothing, since the worker drops them; a
// queued StopAll still runs first.
void join_sunshine_worker(SunshineWorker worker) {
  (void)worker.requests.send(SunshineRequest{SunshineRequest::Shutdown{}});
  (void)worker.thread.join();
}

}  // namespace zavo::controller
