// Runs a one-group stream-only session start through the program's own services and prints
// what happened, one line each:
//   session_probe [as-is]
// Without "as-is" the display reading answers an adapter-name query that the system does not
// support (ERROR_NOT_SUPPORTED) with an empty adapter path, so that a system without it, such as
// Wine's display configuration, still gets past the reading to the gate and the device; every
// other call is the real one.
//   topology: <progress>       for every bring-up line
//   ready: <group>             for every ready group
//   error: <display form>      when the start failed
//   gate: free | <error>       whether the session gate can be taken again afterwards
#include <string>

#include "app/services.h"
#include "base/text.h"
#include "mapping/start.h"
#include "mapping/stop.h"
#include "platform/display_config.h"
#include "platform/entry.h"
#include "platform/environment.h"

namespace {

using namespace zavo;

class WithoutAdapterNames final : public platform::DisplayConfig {
 public:
  explicit WithoutAdapterNames(platform::DisplayConfig& real) : real_(real) {}
  Result<platform::BufferSizes, platform::Win32Error> get_buffer_sizes(
      std::uint32_t flags) override {
    return real_.get_buffer_sizes(flags);
  }
  platform::QueryStatus query(std::uint32_t flags, std::vector<platform::PathInfo>& paths,
                              std::vector<platform::ModeInfo>& modes) override {
    return real_.query(flags, paths, modes);
  }
  Result<platform::SourceDeviceName, platform::Win32Error> source_name(
      platform::AdapterId adapter, std::uint32_t source_id) override {
    return real_.source_name(adapter, source_id);
  }
  Result<platform::TargetDeviceName, platform::Win32Error> target_name(
      platform::AdapterId adapter, std::uint32_t target_id) override {
    return real_.target_name(adapter, target_id);
  }
  Result<platform::AdapterName, platform::Win32Error> adapter_name(
      platform::AdapterId adapter) override {
    auto name = real_.adapter_name(adapter);
    if (!name && name.error() == k_error_not_supported) return platform::AdapterName{};
    return name;
  }
  std::int32_t set(const std::vector<platform::PathInfo>& paths,
                   const std::vector<platform::ModeInfo>& modes, std::uint32_t flags) override {
    return real_.set(paths, modes, flags);
  }
  std::optional<platform::DevMode> enum_settings(std::string_view device, std::uint32_t mode_number,
                                                 std::uint32_t flags) override {
    return real_.enum_settings(device, mode_number, flags);
  }
  std::int32_t change_settings(std::optional<std::string_view> device,
                               const platform::DevMode* mode, std::uint32_t flags) override {
    return real_.change_settings(device, mode, flags);
  }

 private:
  static constexpr platform::Win32Error k_error_not_supported = 50;
  platform::DisplayConfig& real_;
};

}  // namespace

int program_main(zavo::platform::ProgramArguments arguments) {
  using namespace zavo::mapping;
  const zavo::app::Services owned(zavo::platform::default_platform());
  auto services = owned.session_services();
  platform::Platform adapted = *services.platform;
  std::optional<WithoutAdapterNames> display_config;
  if (arguments.values.empty() || arguments.values[0] != "as-is") {
    display_config.emplace(*adapted.display_config);
    adapted.display_config = &*display_config;
    services.platform = &adapted;
  }
  auto& out = *services.platform->environment;

  MappingGroupRequest group;
  group.id = 0;
  group.mode = {1920, 1080, 60, 1};
  group.route = StreamOnlyRoute{};
  SessionReporter reporter([&out](const SessionEvent& event) {
    if (const auto* progress = std::get_if<TopologyProgress>(&event)) {
      (void)out.write_stdout("topology: " + progress->text + "\n");
    } else if (const auto* ready = std::get_if<GroupReady>(&event)) {
      (void)out.write_stdout("ready: " + to_decimal(ready->group_id) + "\n");
    }
  });
  auto session = start_mapping_uncancellable(services, {group}, reporter);
  if (session) {
    if (auto stopped = stop_mapping(*session); !stopped) {
      (void)out.write_stdout("stop error: " + stopped.error().display() + "\n");
    }
  } else {
    (void)out.write_stdout("error: " + session.error().display() + "\n");
  }

  auto gate = acquire_session_gate(*services.platform,
                                   std::vector<VirtualDisplayRequest>{{group.mode, group.id}});
  (void)out.write_stdout(gate ? std::string("gate: free\n") : "gate: " + gate.error() + "\n");
  return 0;
}
