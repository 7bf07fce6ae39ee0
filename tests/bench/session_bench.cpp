// Start and stop of a full session of 16 groups on the simulated machine. Its waits
// (the removal wait's polls, the 1500 ms of pauses) pass on the virtual clock, so the real time
// measured is the session's own work: display reads, gate, device, bring-up, restore.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/text.h"
#include "mapping/stop.h"
#include "support/session_fixture.h"

namespace {

using namespace zavo;
using namespace zavo::mapping;
using namespace zavo::mapping::fakes;

std::vector<MappingGroupRequest> plan_for(SessionBench& bench, bool mirror) {
  std::vector<MappingGroupRequest> plan;
  for (std::uint32_t id = 0; id < 16; ++id) {
    plan.push_back(mirror ? mirror_group(id, bench.target(id)) : stream_group(id));
  }
  return plan;
}

void run(benchmark::State& state, bool mirror) {
  for (auto _ : state) {
    state.PauseTiming();
    auto bench = std::make_unique<SessionBench>();
    if (mirror) {
      // Sixteen physical targets, side by side.
      for (std::int32_t i = 2; i < 16; ++i) {
        platform::sim::PhysicalDisplayDescription display;
        display.name = "Target " + to_decimal(i);
        display.x = 2560 + 1920 * (i - 1);
        bench->displays.add_physical(display);
      }
    }
    auto plan = plan_for(*bench, mirror);
    const auto virtual_start = bench->machine.clock().now();
    state.ResumeTiming();

    auto session = bench->start(std::move(plan));
    if (!session) {
      state.SkipWithError(session.error().display().c_str());
      break;
    }
    if (auto stopped = stop_mapping(*session); !stopped) {
      state.SkipWithError(stopped.error().display().c_str());
      break;
    }

    state.PauseTiming();
    state.counters["virtual_ms"] =
        std::chrono::duration<double, std::milli>(bench->machine.clock().now() - virtual_start)
            .count();
    state.counters["display_reads"] =
        static_cast<double>(bench->machine.faults().calls(platform::sim::k_display_config_query));
    bench.reset();
    state.ResumeTiming();
  }
}

void StartStopStreamOnly16(benchmark::State& state) {
  run(state, false);
}
void StartStopMirror16(benchmark::State& state) {
  run(state, true);
}

BENCHMARK(StartStopStreamOnly16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StartStopMirror16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
