// The mirror of the builds without desktop duplication: the rates it reports are the target's
// refresh, from the first rate window on.
#include <gtest/gtest.h>

#include "platform/sim/machine.h"
#include "renderer/stand_in_mirror.h"

namespace zavo::renderer {
namespace {

using namespace std::chrono_literals;

TEST(StandInMirrorTest, ReportsTheTargetsRefreshFromTheFirstWindowOn) {
  const struct {
    std::uint32_t millihz;
    StandInScript script;
    std::vector<std::uint32_t> rates;
  } cases[] = {
      {60000, {}, {60, 60, 60, 60}},
      {59940, {}, {60, 60, 60, 60}},
      {23976, {}, {24, 24, 24, 24}},
      {144000, {}, {144, 144, 144, 144}},
      // A scripted rate wins over the refresh.
      {59940, {0s, 30, std::nullopt, {}}, {30, 30, 30, 30}},
      // Frames begin half-way through the first window, which the first report shows.
      {60000, {500ms, std::nullopt, std::nullopt, {}}, {30, 60, 60, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.millihz);
    platform::sim::Machine machine;
    std::atomic<bool> stop = false;
    std::vector<std::uint32_t> rates;
    auto [sender, receiver] = make_channel<RendererStartReport>();
    FrameAccounting accounting{0,
                               true,
                               sender,
                               machine.clock().now(),
                               [&](const RendererEvent& event) {
                                 if (auto* rate = std::get_if<RendererFrameRate>(&event)) {
                                   rates.push_back(rate->frames_per_second);
                                 }
                                 if (rates.size() == c.rates.size()) stop = true;
                               },
                               machine.clock()};
    DrawRequest request;
    request.refresh_millihz = c.millihz;
    ASSERT_TRUE(stand_in_render_mirror(machine.clock(), c.script)(request, stop, accounting));
    EXPECT_EQ(rates, c.rates);
  }
}

}  // namespace
}  // namespace zavo::renderer
