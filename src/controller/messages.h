#pragma once
// What reaches the controller thread: one message type on one channel. The UI side holds a
// `ControllerClient` (the sender, the startup cancellation registry and the stop flag) to send
// commands; the shell alone holds the `ControllerHandle`, which adds the thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/guarded.h"
#include "mapping/plan.h"
#include "mapping/session.h"
#include "platform/threads.h"
#include "virtual_display/startup_cancel.h"

namespace zavo::controller {

using virtual_display::StartupCancel;

// Why a start was asked for; the codes are fixed.
struct StartReason {
  enum Code : std::uint8_t { Start = 0, ManualRestart = 1, Reconnect = 2 };
  Code code = Start;
  std::uint8_t attempt = 0;  // a reconnect's attempt, counted from 1; 0 otherwise

  static StartReason start() { return {Start, 0}; }
  static StartReason manual_restart() { return {ManualRestart, 0}; }
  static StartReason reconnect(std::uint8_t attempt) { return {Reconnect, attempt}; }
  friend bool operator==(const StartReason&, const StartReason&) = default;
};

struct ControllerCommand {
  // Read the displays for the UI.
  struct RefreshDisplays {};
  struct Start {
    std::vector<mapping::MappingGroupRequest> groups;
    std::shared_ptr<StartupCancel> cancel;
    StartReason reason;
  };
  // Stop the active run.
  struct Stop {};
  // Start the pending plan again.
  struct Restart {
    std::shared_ptr<StartupCancel> cancel;
  };
  // Stop the active run and end the controller thread.
  struct Shutdown {};

  std::variant<RefreshDisplays, Start, Stop, Restart, Shutdown> value;
};

// What the desktop monitor saw; the state itself travels in the monitor's shared word.
enum class DesktopEventKind : std::uint8_t {
  Locked = 0,
  Unlocked = 1,
  Suspended = 2,
  Resumed = 3,
  Switched = 4,
  Rechecked = 5,
  MonitorFailed = 6,
  // The displays were added, removed or laid out again (WM_DISPLAYCHANGE); not a change of the
  // desktop, so the state word stays as it is.
  DisplaysChanged = 7,
};

struct ControllerMessage {
  using Command = ControllerCommand;
  // From the running session's reporter, tagged with the run that reported it.
  struct SessionEvent {
    mapping::SessionEvent event;
    std::uint64_t generation = 0;
  };
  // The streaming-host worker's report after every start request, success or failure.
  struct SunshineStarted {
    std::string display_id;                      // the display name of the request
    std::optional<std::string> error;            // present when the start failed
    std::uint64_t generation = 0;                // copied from the request
    std::optional<std::uint16_t> deployed_port;  // present on success
    std::uint32_t group_id = 0;
    std::uint16_t requested_port = 0;  // the family's base port
    friend bool operator==(const SunshineStarted&, const SunshineStarted&) = default;
  };
  struct DesktopEvent {
    DesktopEventKind kind = DesktopEventKind::Rechecked;
  };

  std::variant<Command, SessionEvent, SunshineStarted, DesktopEvent> value;
};

using ControllerSender = Sender<ControllerMessage>;

// The start tokens handed out and not yet dropped. The list holds them weakly: a token whose
// request is gone is removed the next time the list is touched.
class StartupCancelRegistry {
 public:
  // A new token, born cancelled once `stop` is set (a start asked for during shutdown).
  std::shared_ptr<StartupCancel> register_startup(const std::atomic<bool>& stop);
  // Cancels every token still alive; cancelled tokens stay registered until they die.
  void cancel_pending_startups();
  // How many tokens the list holds, dead ones not yet removed included.
  std::size_t size();

 private:
  using Tokens = std::vector<std::weak_ptr<StartupCancel>>;
  Guarded<Tokens>::Lock lock();
  Guarded<Tokens> tokens_;
};

// What UI handlers copy to talk to the controller.
struct ControllerClient {
  ControllerSender sender;
  std::shared_ptr<StartupCancelRegistry> registry;
  // Set once by `shutdown_controller`, never cleared; the controller thread reads it too.
  std::shared_ptr<std::atomic<bool>> stop;
};

// The shell's hold on the controller: a client and the controller thread. A handle dropped
// before `shutdown_controller` shuts the controller down itself, so the run it holds is stopped
// and its thread joined.
struct ControllerHandle {
  ControllerHandle(ControllerClient client, platform::NamedThread thread)
      : client(std::move(client)), thread(std::move(thread)) {}
  ControllerHandle(ControllerHandle&&) noexcept = default;
  ControllerHandle& operator=(ControllerHandle&& other) noexcept;
  ~ControllerHandle();

  ControllerClient client;
  platform::NamedThread thread;
};

// A client and an empty registry on `sender`, stop flag clear.
ControllerClient make_controller_client(ControllerSender sender);
ControllerClient clone_controller_handle(const ControllerHandle& handle);

std::shared_ptr<StartupCancel> register_startup(const ControllerClient& client);
void cancel_pending_startups(const ControllerClient& client);

// Each sender below drops its message when the controller has ended; the caller learns nothing.
// Registers a token and sends Start with reason Start.
void request_start(const ControllerClient& client,
                   std::vector<mapping::MappingGroupRequest> groups);
void request_display_discovery(const ControllerClient& client);
// The stop button: cancels pending starts, then sends Stop.
void request_stop(const ControllerClient& client);
// Registers a token and sends Restart with it.
void request_restart(const ControllerClient& client);
// Sets the stop flag, cancels pending starts, sends Shutdown and joins the thread; an abnormal
// end of the thread is ignored.
void shutdown_controller(ControllerHandle handle);

}  // namespace zavo::controller
