#pragma once
// The streaming-host instances of stream-only groups. Each group gets a family of network
// ports from its position in the plan, and its own instance, started and stopped only through
// the outside management script "manage-sunshine-instance.ps1" and its one-line JSON reply.
// A worker thread runs the script for the controller, one request at a time, so the
// controller never waits on an outside process.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "controller/messages.h"
#include "mapping/plan.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "platform/threads.h"

namespace zavo::controller {

// Families begin 27 ports apart from 54321 and hold 22 ports each.
inline constexpr std::uint16_t k_sunshine_first_port = 54321;
inline constexpr std::uint16_t k_sunshine_port_stride = 27;
inline constexpr std::uint16_t k_sunshine_family_ports = 22;

// The base port of the family at plan position `index`.
Result<std::uint16_t> sunshine_port_base(std::size_t index);

// Group id to base port, one entry per stream-only group.
using SunshinePorts = std::map<std::uint32_t, std::uint16_t>;
// Positions count every group of the plan, mirror groups included; the first error wins.
Result<SunshinePorts> reserve_sunshine_ports(
    const std::vector<mapping::MappingGroupRequest>& groups);

struct SunshineRequest {
  struct Start {
    std::string display_id;  // the virtual display's name for the streaming host
    std::uint64_t generation = 0;
    std::uint32_t group_id = 0;
    std::uint16_t port = 0;  // the family's base port
    bool wgc = false;        // capture "wgc" instead of "auto"
  };
  // Stop every instance the script manages.
  struct StopAll {};
  // Stop every instance, then end the worker.
  struct Shutdown {};

  std::variant<Start, StopAll, Shutdown> value;
};

// The script's reply. An absent key and null both leave a value absent; other keys are ignored.
struct ScriptResponse {
  bool ok = false;
  std::optional<std::uint16_t> port;  // where the instance was deployed
  std::optional<std::uint32_t> pid;   // the started instance's process
  std::optional<std::string> message;
  friend bool operator==(const ScriptResponse&, const ScriptResponse&) = default;
};

// Reads the reply from the last non-blank line of the script's standard output.
// `how_it_ended` follows "returned no result" when there is none (", exit code 0x...").
Result<ScriptResponse> parse_script_response(std::string_view standard_output,
                                             std::string_view standard_error,
                                             std::string_view how_it_ended = {});

// "installer\manage-sunshine-instance.ps1" beside the running program, and nowhere else.
Result<std::string> locate_sunshine_manager(platform::Platform& platform);

// The PowerShell of the system folder (never searched for) running `script`, windowless;
// k_error_file_not_found when the system has no system folder.
Result<platform::RunRequest, platform::Win32Error> powershell_command(platform::Platform& platform,
                                                                      std::string_view script);

struct SunshineInstance {
  std::uint32_t pid = 0;
  std::uint16_t port = 0;  // where it was deployed
  friend bool operator==(const SunshineInstance&, const SunshineInstance&) = default;
};

// One run of the script with action Start, bounded by 120 seconds. Only the last 64 KiB of
// each of the script's streams are kept.
Result<SunshineInstance> start_sunshine_instance(platform::Platform& platform,
                                                 std::uint32_t group_id,
                                                 std::string_view display_id, std::uint16_t port,
                                                 bool wgc);
// One run of the script with action StopAll, bounded by 60 seconds.
Status<> stop_all_sunshine_instances(platform::Platform& platform);

// The controller's hold on the worker thread.
struct SunshineWorker {
  Sender<SunshineRequest> requests;
  platform::NamedThread thread;
};

// Starts the worker, which reports every Start to `controller`; fails when no thread can be
// made.
Result<SunshineWorker> spawn_sunshine_worker(platform::Platform& platform,
                                             ControllerSender controller);
// Sends Shutdown (after whatever was sent before it), waits for the worker to end, then lets the
// request channel go. Bounded, since every script run is.
void join_sunshine_worker(SunshineWorker worker);

}  // namespace zavo::controller
