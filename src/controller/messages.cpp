/*
 * Carries requests from the UI side to the controller thread by two routes: commands queue on the
 * channel, while cancellation reaches a start directly through its shared token. The client copies
 * share one registry and one stop flag, so a stop from any of them cancels starts asked for
 * through the others. Shutdown relies on a fixed order of flag, cancellation, message and join.
 */
#include "controller/messages.h"

#include <algorithm>

namespace zavo::controller {
namespace {

void send_command(const ControllerClient& client, ControllerCommand command) {
  (void)client.sender.send(ControllerMessage{std::move(command)});
}

}  // namespace

// Removes dead tokens under the same lock it returns, so callers work on a pruned list. `size()`
// bypasses this and counts dead ones too.
Guarded<StartupCancelRegistry::Tokens>::Lock StartupCancelRegistry::lock() {
  auto held = tokens_.lock_or_fatal("startup cancellation registry poisoned");
  std::erase_if(*held, [](const std::weak_ptr<StartupCancel>& token) { return token.expired(); });
  return held;
}

std::shared_ptr<StartupCancel> StartupCancelRegistry::register_startup(
    const std::atomic<bool>& stop) {
  auto token = std::make_shared<StartupCancel>();
  auto held = lock();
  held->push_back(token);
  // Read while the lock is held and after the token is listed. Shutdown sets the flag before it
  // takes the lock, so either its pass finds this token or the flag is seen here; no start slips
  // between.
  if (stop.load(std::memory_order_acquire)) token->cancel();
  return token;
}

void StartupCancelRegistry::cancel_pending_startups() {
  auto held = lock();
  for (const auto& entry : *held) {
    // A token can still die after the pruning, when another thread drops its last owner; the
    // strong reference keeps it alive through the call.
    if (auto token = entry.lock()) token->cancel();
  }
}

std::size_t StartupCancelRegistry::size() {
  return tokens_.lock_or_fatal("startup cancellation registry poisoned")->size();
}

ControllerClient make_controller_client(ControllerSender sender) {
  return ControllerClient{std::move(sender), std::make_shared<StartupCancelRegistry>(),
                          std::make_shared<std::atomic<bool>>(false)};
}

ControllerClient clone_controller_handle(const ControllerHandle& handle) {
  return handle.client;
}

std::shared_ptr<StartupCancel> register_startup(const ControllerClient& client) {
  return client.registry->register_startup(*client.stop);
}

void cancel_pending_startups(const ControllerClient& client) {
  client.registry->cancel_pending_startups();
}

void request_start(const ControllerClient& client,
                   std::vector<mapping::MappingGroupRequest> groups) {
  // The command carries the token's owner, so a dropped command lets the token expire. Being
  // registered before it is sent, a start still waiting in the channel can be cancelled.
  send_command(client, ControllerCommand{ControllerCommand::Start{
                           std::move(groups), register_startup(client), StartReason::start()}});
}

void request_display_discovery(const ControllerClient& client) {
  send_command(client, ControllerCommand{ControllerCommand::RefreshDisplays{}});
}

void request_stop(const ControllerClient& client) {
  // Reaches a start at once, whereas the Stop message waits behind whatever is queued before it.
  cancel_pending_startups(client);
  send_command(client, ControllerCommand{ControllerCommand::Stop{}});
}

void request_restart(const ControllerClient& client) {
  send_command(client, ControllerCommand{ControllerCommand::Restart{register_startup(client)}});
}

void shutdown_controller(ControllerHandle handle) {
  // Has to precede the cancellation, or a start registered just after that pass would go
  // uncancelled.
  handle.client.stop->store(true, std::memory_order_release);
  cancel_pending_startups(handle.client);
  send_command(handle.client, ControllerCommand{ControllerCommand::Shutdown{}});
  if (handle.thread.joinable()) (void)handle.thread.join();
}

ControllerHandle& ControllerHandle::operator=(ControllerHandle&& other) noexcept {
  if (this != &other) {
    // The old controller is stopped and joined before its members are replaced. The self-check
    // above keeps a handle assigned to itself from shutting down its own controller.
    if (thread.joinable()) shutdown_controller(std::move(*this));
    client = std::move(other.client);
    thread = std::move(other.thread);
  }
  return *this;
}

ControllerHandle::~ControllerHandle() {
  // A moved-from handle has no thread and an empty client, so this test also guards the stop
  // flag's pointer. The handle passed on is joined before it is destroyed, which ends the
  // recursion.
  if (thread.joinable()) shutdown_controller(std::move(*this));
}

}  // namespace zavo::controller
