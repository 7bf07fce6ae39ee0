// The mouse hook's cost per event on the simulated machine (two mirrors):
//   boundary    a physical move onto a mirror target outside a capture, while an edge entry is
//               on its way (the cursor kept on its display's edge, nothing posted);
//   entry       the same move when it posts the edge entry to the mirror;
//   captured    a captured move (its raw delta, then its hook call with the one injected move);
//   navigation  a move of a screenshot release across the edge between the desk and a mirror's
//               screen, back and forth (the clip follows the screen);
//   exit        a captured push out of the target onto the desk, then the window's edge entry
//               that takes the capture back (both on the mirror window's side).
// Each benchmark also reports the allocations per event on the hook's thread.
//
//   input_hook_bench [benchmark flags]
//   input_hook_bench --events N KIND   (N events, no timing: for an instruction count of
//                                       run_events under callgrind)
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

enum class Kind { Boundary, Entry, Captured, Navigation, Exit };

struct KindName {
  Kind kind;
  const char* name;
};
constexpr KindName k_kinds[] = {{Kind::Boundary, "boundary"},
                                {Kind::Entry, "entry"},
                                {Kind::Captured, "captured"},
                                {Kind::Navigation, "navigation"},
                                {Kind::Exit, "exit"}};

// A screenshot release's navigation over the fixture's screens, on the desk by the edge that
// mirror one's target touches.
bool navigate_from_desk(fakes::HookPath& path) {
  auto& boundary = path.mapper.boundary();
  std::lock_guard<std::mutex> held(boundary.lock);
  auto& state = boundary.state;
  state.pause_depth = 1;
  state.navigation = find_containing_rect({{fakes::k_hook_desk, fakes::k_hook_desk},
                                           {fakes::k_hook_source_one, fakes::k_hook_target_one},
                                           {fakes::k_hook_source_two, fakes::k_hook_target_two}},
                                          {2558, 500}, 0);
  if (!state.navigation || !clip_cursor_to_target(path.input, state)) return false;
  return navigation_in_force(state);
}

bool prepare(fakes::HookPath& path, Kind kind, std::string& failure) {
  failure = path.install();
  if (!failure.empty()) return false;
  if ((kind == Kind::Captured || kind == Kind::Exit) && !path.click(100, 200)) {
    failure = "the click did not capture the mouse";
    return false;
  }
  // The click's button goes up: a push out of the target is no drag.
  if (kind == Kind::Exit) path.hook(platform::k_wm_lbutton_up, {2600, 500});
  // An entry on its way: the boundary move posts nothing more.
  if (kind == Kind::Boundary) path.mapper.boundary().entry_posted.store(fakes::k_hook_window_one);
  path.sim_input.set_cursor({2500, 500});
  if (kind == Kind::Navigation) {
    path.sim_input.set_cursor({2558, 500});
    if (!navigate_from_desk(path)) {
      failure = "the navigation is not in force";
      return false;
    }
  }
  return true;
}

// One event of the kind: the boundary and entry moves alternate between two points on target
// one (the cursor stays on the desk's edge), the captured move between two deltas, the
// navigation between the two sides of the desk's edge, the exit between a push out and the
// entry back.
inline platform::HookAnswer event(fakes::HookPath& path, Kind kind, std::uint64_t i) {
  switch (kind) {
    case Kind::Boundary:
    case Kind::Entry:
      return path.physical_move({(i & 1) != 0 ? 2700 : 2800, 500});
    case Kind::Captured:
      return (i & 1) != 0 ? path.captured_move(3, -2) : path.captured_move(-3, 2);
    case Kind::Navigation:
      return path.physical_move({(i & 1) == 0 ? 2560 : 2559, 500});
    case Kind::Exit: {
      auto& boundary = path.mapper.boundary();
      const auto answer = path.captured_move(-5000, 0, true);
      const bool left = boundary.capture_owner.load() == 0;
      // The exit's jump makes the clock's next moments stale; the next push comes later.
      boundary.cursor_jump_tick.store(0);
      path.mapper.handle_input_message(k_wm_edge_entry, 0, fakes::mouse_lparam(5, 200));
      const bool back = boundary.capture_owner.load() == fakes::k_hook_window_one;
      return left && back ? answer : platform::HookAnswer::Pass;
    }
  }
  return platform::HookAnswer::Pass;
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
void HookEdgeEntry(benchmark::State& state) {
  run(state, Kind::Entry);
}
void HookCapturedMove(benchmark::State& state) {
  run(state, Kind::Captured);
}
void HookNavigationCrossing(benchmark::State& state) {
  run(state, Kind::Navigation);
}
void WindowEdgeExitAndEntry(benchmark::State& state) {
  run(state, Kind::Exit);
}

BENCHMARK(HookBoundaryMove);
BENCHMARK(HookEdgeEntry);
BENCHMARK(HookCapturedMove);
BENCHMARK(HookNavigationCrossing);
BENCHMARK(WindowEdgeExitAndEntry);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--events") == 0) {
    const auto count = std::strtoull(argv[2], nullptr, 10);
    const std::string name = argv[3];
    const KindName* found = nullptr;
    for (const auto& kind : k_kinds)
      if (name == kind.name) found = &kind;
    if (count == 0 || found == nullptr) {
      std::fprintf(stderr,
                   "usage: input_hook_bench --events N boundary|entry|captured|navigation|exit\n");
      return 2;
    }
    const Kind kind = found->kind;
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
