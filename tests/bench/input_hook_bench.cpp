// The mouse hook's cost per event on the simulated machine (two mirrors): a physical move onto
// a mirror target outside a capture (the boundary step: the cursor kept on its display's edge)
// and a captured move (its raw delta, then its hook call with the one injected move). Each
// benchmark also reports the allocations per event on the hook's thread.
//
//   input_hook_bench [benchmark flags]
//   input_hook_bench --events N boundary|captured   (N events, no timing: for an instruction
//                                                     count of run_events under callgrind)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/counting_allocator.h"
#include "support/input_hook_fixture.h"

namespace {

using namespace zavo;
using namespace zavo::input;
using test_support::allocations_on_this_thread;

enum class Kind { Boundary, Captured };

bool prepare(fakes::HookPath& path, Kind kind, std::string& failure) {
  failure = path.install();
  if (!failure.empty()) return false;
  if (kind == Kind::Captured && !path.click(100, 200)) {
    failure = "the click did not capture the mouse";
    return false;
  }
  path.sim_input.set_cursor({2500, 500});
  return true;
}

// One event of the kind: the boundary move alternates between two points on target one (the
// cursor stays on the desk's edge), the captured move between two deltas.
inline platform::HookAnswer event(fakes::HookPath& path, Kind kind, std::uint64_t i) {
  if (kind == Kind::Boundary) return path.physical_move({(i & 1) != 0 ? 2700 : 2800, 500});
  return (i & 1) != 0 ? path.captured_move(3, -2) : path.captured_move(-3, 2);
}

// The sim makes its fault table's entry for an operation at the operation's first call.
void warm_up(fakes::HookPath& path, Kind kind) {
  for (std::uint64_t i = 0; i < 16; ++i) (void)event(path, kind, i);
}

// The events an instruction count measures: callgrind collects inside this function only.
[[gnu::noinline]] std::uint64_t run_events(fakes::HookPath& path, Kind kind, std::uint64_t count) {
  std::uint64_t swallowed = 0;
  for (std::uint64_t i = 0; i < count; ++i)
    swallowed += event(path, kind, i) == platform::HookAnswer::Swallow ? 1 : 0;
  return swallowed;
}

void run(benchmark::State& state, Kind kind) {
  fakes::HookPath path;
  std::string failure;
  if (!prepare(path, kind, failure)) {
    state.SkipWithError(failure.c_str());
    return;
  }
  warm_up(path, kind);
  const auto allocations = allocations_on_this_thread();
  const auto sends = path.input.sends;
  std::uint64_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(event(path, kind, i++));
  const double events = static_cast<double>(i == 0 ? 1 : i);
  state.counters["allocations_per_event"] =
      static_cast<double>(allocations_on_this_thread() - allocations) / events;
  state.counters["sends_per_event"] = static_cast<double>(path.input.sends - sends) / events;
}

void HookBoundaryMove(benchmark::State& state) {
  run(state, Kind::Boundary);
}
void HookCapturedMove(benchmark::State& state) {
  run(state, Kind::Captured);
}

BENCHMARK(HookBoundaryMove);
BENCHMARK(HookCapturedMove);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--events") == 0) {
    const auto count = std::strtoull(argv[2], nullptr, 10);
    const std::string name = argv[3];
    if (count == 0 || (name != "boundary" && name != "captured")) {
      std::fprintf(stderr, "usage: input_hook_bench --events N boundary|captured\n");
      return 2;
    }
    const Kind kind = name == "boundary" ? Kind::Boundary : Kind::Captured;
    fakes::HookPath path;
    std::string failure;
    if (!prepare(path, kind, failure)) {
      std::fprintf(stderr, "input_hook_bench: %s\n", failure.c_str());
      return 1;
    }
    warm_up(path, kind);
    const auto allocations = allocations_on_this_thread();
    const auto swallowed = run_events(path, kind, count);
    std::printf("events=%llu swallowed=%llu allocations=%llu\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(swallowed),
                static_cast<unsigned long long>(allocations_on_this_thread() - allocations));
    return swallowed == count ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
