// A small program that runs store operations and signals against the real platform, so tests
// can run several of them at once, kill them half way, or let them signal one another.
//
//   store_worker changes <name> <count>   set the saved target <count> times; prints each revision
//   store_worker save-loop <count>        save the active configuration <count> times, each
//                                         naming the revision it expects to get
//   store_worker listen-reload <count>    serve <count> reload signals, printing each
//   store_worker signal-reload            prints "reload=signaled" or "reload=not-running"
//   store_worker hold-tray <seconds>      claims the tray host lock, prints "claimed" or
//                                         "held elsewhere", keeps a claimed lock that long
//
// The store lives where LOCALAPPDATA points, or in the folder given first as "--store <folder>"
// (Wine sets LOCALAPPDATA from its own profile).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/text.h"
#include "config/model.h"
#include "config/profile_operations.h"
#include "config/signals.h"
#include "config/store.h"
#include "platform/clock.h"
#include "platform/entry.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

using namespace zavo;

void out(platform::Platform& p, const std::string& line) {
  (void)p.environment->write_stdout(line + "\n");  // the test reads what arrived
}

int error(platform::Platform& p, const std::string& text) {
  p.environment->write_stderr("error: " + text + "\n");
  return 1;
}

std::uint64_t number(const std::string& text) {
  return std::strtoull(text.c_str(), nullptr, 10);
}

int changes(platform::Platform& p, const config::ConfigStorePaths& paths, const std::string& name,
            std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string target = name + "-" + to_decimal(i);
    auto changed = config::set_saved_target(p, paths, target);
    if (!changed) return error(p, changed.error());
    out(p, to_decimal(changed->revision) + " " + target);
  }
  return 0;
}

int save_loop(platform::Platform& p, const config::ConfigStorePaths& paths, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) {
    auto active = config::load_active_profile_config(p, paths);
    if (!active) return error(p, active.error());
    config::AppConfig next = active->config;
    std::string target = "t";
    target += to_decimal(active->revision + 1);
    next.groups.front().route.value = config::GroupRouteConfig::Mirror{std::move(target)};
    auto saved = config::save_active_config(
        p, paths, config::ConfigProfileRevision{active->id, active->revision}, std::move(next));
    if (!saved) return error(p, saved.error());
  }
  return 0;
}

class ChannelLoop final : public config::UiEventLoop {
 public:
  explicit ChannelLoop(Sender<int> sender) : sender_(std::move(sender)) {}
  bool is_set_up() override { return true; }
  void quit() override {}
  void post(std::function<void()>) override { sender_.send(1); }

 private:
  Sender<int> sender_;
};

int listen_reload(platform::Platform& p, std::uint64_t count) {
  auto [sender, receiver] = make_channel<int>();
  auto loop = std::make_shared<ChannelLoop>(std::move(sender));
  if (auto started = config::start_config_reload_listener(*p.kernel, loop, {}); !started) {
    return error(p, started.error());
  }
  out(p, "listening");
  for (std::uint64_t i = 1; i <= count; ++i) {
    if (!receiver.recv()) return error(p, "listener ended");
    out(p, "reload " + to_decimal(i));
  }
  return 0;
}

}  // namespace

int program_main(zavo::platform::ProgramArguments arguments) {
  platform::Platform& p = platform::default_platform();
  std::vector<std::string> args = arguments.values;
  std::optional<std::string> store_folder;
  if (args.size() >= 2 && args[0] == "--store") {
    store_folder = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return error(p, "no command");
  if (args[0] == "signal-reload") {
    auto signaled = config::signal_config_reload(*p.kernel);
    if (!signaled) return error(p, signaled.error());
    out(p, *signaled ? "reload=signaled" : "reload=not-running");
    return 0;
  }
  if (args[0] == "listen-reload" && args.size() == 2) return listen_reload(p, number(args[1]));
  if (args[0] == "hold-tray" && args.size() == 2) {
    auto claimed = config::claim_tray_host_lock(*p.kernel);
    if (!claimed) return error(p, claimed.error());
    out(p, claimed->has_value() ? "claimed" : "held elsewhere");
    if (claimed->has_value()) p.clock->sleep(std::chrono::seconds(number(args[1])));
    return 0;
  }
  auto paths = config::config_store_paths(p);
  if (store_folder) {
    paths = config::ConfigStorePaths{p.files->join(*store_folder, config::k_profiles_file_name),
                                     p.files->join(*store_folder, config::k_legacy_v2_file_name)};
  }
  if (!paths) return error(p, paths.error());
  if (args[0] == "changes" && args.size() == 3) return changes(p, *paths, args[1], number(args[2]));
  if (args[0] == "save-loop" && args.size() == 2) return save_loop(p, *paths, number(args[1]));
  return error(p, "unknown command");
}
