/*
 * Starts each sink state in buffering mode with a renderer token drawn from one atomic counter, so
 * concurrent constructions get different tokens.
 */
#include "mapping/session.h"

#include <atomic>

namespace zavo::mapping {
namespace {

std::atomic<std::uint64_t> g_next_renderer_token{1};

}  // namespace

GroupSinkState::GroupSinkState(SessionReporter reporter_in, std::uint32_t group_id_in)
    : reporter(std::move(reporter_in)),
      renderer_token(g_next_renderer_token.fetch_add(1)),
      mode(SinkMode{SinkBuffering{}}),
      group_id(group_id_in) {}

}  // namespace zavo::mapping
