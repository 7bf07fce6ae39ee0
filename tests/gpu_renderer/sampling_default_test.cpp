// The sampling default: what the adapters of the machine make of it, and its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpu_renderer/sampling_default.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_capture.h"
#include "support/log_capture.h"

namespace zavo::gpu_renderer {
namespace {

using platform::sim::SimAdapter;

// Returns the texts alone, in the order logged; a test that needs the level reads the records
// itself.
std::vector<std::string> messages(const char* stage) {
  std::vector<std::string> texts;
  for (const auto& record : config::testing::logged("renderer", stage)) {
    texts.push_back(record.message);
  }
  return texts;
}

// The cases share one log but have a machine of their own. One non-unified hardware adapter is
// enough to turn the answer to false, wherever it stands in the list; software adapters and those
// that could not be inspected do not count against true.
TEST(SamplingDefault, AnswerAndRecordFollowTheAdapters) {
  config::testing::start_logging();
  // After the name come the software flag, the unified-memory flag and an optional code with which
  // device creation fails.
  const SimAdapter unified{u"Integrated", false, true, {}};
  const SimAdapter discrete{u"Discrete", false, false, {}};
  const SimAdapter software{u"Basic Render Driver", true, false, {}};
  // The unified flag is false here, yet the expected record says None: without a device the memory
  // architecture is unknown, so this adapter cannot turn the answer to false as `discrete` does.
  const SimAdapter broken{u"Broken", false, false, 0x887A0004};
  const struct {
    const char* name;
    std::vector<SimAdapter> adapters;
    bool expected;
    std::string record;
    std::vector<std::string> warnings;
  } cases[] = {
      {"unified hardware and software",
       {unified, software},
       true,
       "high-performance=true; Integrated: software=false, unified=Some(true); Basic Render "
       "Driver: software=true, unified=None",
       {}},
      {"unified then non-unified",
       {unified, discrete},
       false,
       "high-performance=false; Integrated: software=false, unified=Some(true); Discrete: "
       "software=false, unified=Some(false)",
       {}},
      {"non-unified then unified",
       {discrete, unified},
       false,
       "high-performance=false; Discrete: software=false, unified=Some(false); Integrated: "
       "software=false, unified=Some(true)",
       {}},
      {"device creation fails",
       {broken, unified},
       true,
       "high-performance=true; Broken: software=false, unified=None; Integrated: "
       "software=false, unified=Some(true)",
       {"could not inspect memory architecture for Broken: " + platform::hresult_text(0x887A0004)}},
      {"no adapters", {}, true, "high-performance=true; ", {}},
  };
  for (const auto& c : cases) {
    platform::sim::Machine machine;
    auto& gpu = platform::sim::attach_capture(machine);
    gpu.set_adapters(c.adapters);
    // Counts the records of all levels left by earlier cases; the new ones start at this index.
    const auto infos = messages("sampling-default").size();
    const auto before = config::testing::logged("renderer", "sampling-default");
    EXPECT_EQ(probe_sampling_device(gpu), c.expected) << c.name;
    auto after = config::testing::logged("renderer", "sampling-default");
    // A probe writes one record per warning and one for its result. With the broken adapter that
    // is infos + 1 + 1.
    ASSERT_EQ(after.size(), infos + c.warnings.size() + 1) << c.name;
    EXPECT_EQ(after.back().message, c.record) << c.name;
    EXPECT_EQ(after.back().level, diagnostics::Level::Info) << c.name;
    // The warnings stand between the old records and the closing Info record, so warning i is at
    // infos + i.
    for (std::size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ(after[infos + i].message, c.warnings[i]) << c.name;
      EXPECT_EQ(after[infos + i].level, diagnostics::Level::Warn) << c.name;
    }
    EXPECT_EQ(gpu.live_objects(), 0u) << c.name << ": the probe keeps nothing";
  }
}

// A failure at any of the three steps, making the factory, enumerating or reading a description,
// gives true and a single closing text with the failed code in place of the adapter list.
TEST(SamplingDefault, FailedProbeAnswersTrue) {
  config::testing::start_logging();
  const struct {
    platform::sim::FaultOperation operation;
    std::uint32_t code;
  } cases[] = {{platform::sim::k_capture_create_dxgi_factory1, 0x80004005},
               {platform::sim::k_capture_enum_adapters1, 0x887A0001},
               {platform::sim::k_capture_get_desc1, 0x80004005}};
  for (const auto& c : cases) {
    platform::sim::Machine machine;
    auto& gpu = platform::sim::attach_capture(machine);
    // A successful probe of this adapter would answer false, so true can come from the failure
    // path alone.
    gpu.set_adapters({{u"Discrete", false, false, {}}});
    machine.faults().fail(c.operation, 1, c.code);
    EXPECT_TRUE(probe_sampling_device(gpu)) << c.operation.name();
    EXPECT_EQ(messages("sampling-default").back(),
              "high-performance=true; probe failed: " + platform::hresult_text(c.code))
        << c.operation.name();
  }
}

// The cell holds the probed answer across calls. An explicit choice is returned as it is and must
// not fill the cell, or the later call without a choice would get that value instead of the
// machine's.
TEST(SamplingDefault, ProbedOnceAndOnlyForGroupsWithoutAChoice) {
  platform::sim::Machine machine;
  auto& gpu = platform::sim::attach_capture(machine);
  SamplingDefaultCell cell;
  EXPECT_TRUE(resolve_high_performance_sampling(true, gpu, &cell));
  EXPECT_FALSE(resolve_high_performance_sampling(false, gpu, &cell));
  // The count of factory creations stands for the count of probes: still zero after two explicit
  // choices.
  EXPECT_EQ(machine.faults().calls(platform::sim::k_capture_create_dxgi_factory1), 0u);
  // The default adapter is hardware without unified memory.
  EXPECT_FALSE(resolve_high_performance_sampling(std::nullopt, gpu, &cell));
  // With no adapters a new probe would answer true, so the false that follows must come from the
  // cell; the count of one confirms it.
  gpu.set_adapters({});
  EXPECT_FALSE(resolve_high_performance_sampling(std::nullopt, gpu, &cell));
  EXPECT_EQ(machine.faults().calls(platform::sim::k_capture_create_dxgi_factory1), 1u);
}

}  // namespace
}  // namespace zavo::gpu_renderer
