// How captured frames are brought in, counted and refreshed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "gpu_renderer/frame_planner.h"
#include "support/log_capture.h"

namespace zavo::gpu_renderer {
namespace {

using namespace std::chrono_literals;
using Kind = CopyDecision::Kind;

// Written out by move_rects as six 32-bit integers, source point first and then the destination's
// four edges, which makes 24 bytes a record.
struct Move {
  std::int32_t x, y;
  platform::ScreenRect destination;
};

// The metadata of one frame as the duplication would hand it out, with answers that can be
// made wrong.
class ScriptedMetadata final : public FrameMetadata {
 public:
  std::vector<Move> moves;
  std::vector<platform::ScreenRect> dirty;
  std::optional<std::uint32_t> move_answer;  // bytes claimed in place of the true size
  // As move_answer, for the dirty rectangles. Setting either one changes only the size reported;
  // the records written stay true.
  std::optional<std::uint32_t> dirty_answer;

  // 24 bytes for a move and 16 for a dirty rectangle: one move and two dirty rectangles make 24 +
  // 32 = 56.
  std::uint32_t total() const {
    return static_cast<std::uint32_t>(moves.size() * 24 + dirty.size() * 16);
  }

  Result<std::uint32_t, platform::HResult> move_rects(std::span<std::uint8_t> buffer) override {
    const std::uint32_t size = static_cast<std::uint32_t>(moves.size() * 24);
    // Refuses before anything is written, so a buffer that is too small is left untouched.
    if (size > buffer.size()) return fail(platform::HResult{0x887A0003});
    for (std::size_t i = 0; i < moves.size(); ++i) {
      // Gathered field by field so that the record's order is fixed here and does not depend on
      // how Move is laid out in memory.
      const std::int32_t fields[6] = {moves[i].x,
                                      moves[i].y,
                                      moves[i].destination.left,
                                      moves[i].destination.top,
                                      moves[i].destination.right,
                                      moves[i].destination.bottom};
      std::memcpy(buffer.data() + i * 24, fields, 24);
    }
    return move_answer.value_or(size);
  }
  Result<std::uint32_t, platform::HResult> dirty_rects(std::span<std::uint8_t> buffer) override {
    const std::uint32_t size = static_cast<std::uint32_t>(dirty.size() * 16);
    if (size > buffer.size()) return fail(platform::HResult{0x887A0003});
    // Copies the rectangles as they lie in memory, so ScreenRect must stay four 32-bit integers in
    // the order left, top, right, bottom. The guard keeps the null pointer an empty vector may
    // return away from memcpy.
    if (size > 0) std::memcpy(buffer.data(), dirty.data(), size);
    return dirty_answer.value_or(size);
  }
};

// n distinct 1 × 1 rectangles along the first row.
std::vector<platform::ScreenRect> dots(int n) {
  std::vector<platform::ScreenRect> rects;
  // Neighbours touch but never overlap, so n rectangles cover exactly n pixels. Up to 200 of them
  // fit the 200-pixel width used below.
  for (int i = 0; i < n; ++i) rects.push_back({i, 0, i + 1, 1});
  return rects;
}

TEST(CopyDecision, ChoosesBetweenWholeRectanglesAndNothing) {
  // 20000 pixels, so the limit between rectangles and a whole copy lies at 10000.
  constexpr std::uint32_t w = 200, h = 100;
  struct Case {
    const char* name;
    ScriptedMetadata metadata;
    // Handed to decide_copy as the metadata size, while the metadata itself still answers with
    // what it really holds.
    std::optional<std::uint32_t> total;  // in place of the metadata's true size
    Kind kind;
    // Separate from the kind: a whole copy may still know which regions changed. Where this is
    // false the region list must be empty.
    bool known;
    std::size_t regions;
  };
  auto with_dirty = [](std::vector<platform::ScreenRect> rects) {
    ScriptedMetadata m;
    m.dirty = std::move(rects);
    return m;
  };
  auto with_move = [](platform::ScreenRect destination) {
    ScriptedMetadata m;
    m.moves = {{0, 0, destination}};
    return m;
  };
  std::vector<Case> cases;
  // 100 × 100 = 10000 pixels. Reaching half is enough for a whole copy, yet the region is still
  // reported.
  cases.push_back(
      {"exactly half the frame", with_dirty({{0, 0, 100, 100}}), {}, Kind::Whole, true, 1});
  // 100 × 99 + 99 × 1 = 9999 pixels, the largest area still copied by rectangle.
  cases.push_back({"one pixel less than half",
                   with_dirty({{0, 0, 100, 99}, {100, 0, 199, 1}}),
                   {},
                   Kind::Rectangles,
                   true,
                   2});
  cases.push_back({"overlaps count twice",
                   with_dirty({{0, 0, 60, 100}, {40, 0, 100, 100}}),
                   {},
                   Kind::Whole,
                   true,
                   2});
  cases.push_back({"128 distinct", with_dirty(dots(128)), {}, Kind::Rectangles, true, 128});
  // 129 pixels are far below half the frame, so it is the number of rectangles that forces the
  // whole copy, and the regions are given up with it.
  cases.push_back({"129 distinct", with_dirty(dots(129)), {}, Kind::Whole, false, 0});
  auto repeats = dots(3);
  // The initializer list copies its three elements before insert can reallocate the vector they
  // come from. Six records result, three of them distinct.
  repeats.insert(repeats.end(), {repeats[0], repeats[2], repeats[0]});
  cases.push_back({"repeats count once", with_dirty(repeats), {}, Kind::Rectangles, true, 3});
  // Left and right are both 5, so the width is 0 although the height is 4.
  cases.push_back({"move destination empty", with_move({5, 5, 5, 9}), {}, Kind::Whole, false, 0});
  // The right edge, 201, is one pixel past the frame's width of 200.
  cases.push_back(
      {"move destination outside", with_move({190, 0, 201, 10}), {}, Kind::Whole, false, 0});
  cases.push_back({"move and dirty",
                   [] {
                     ScriptedMetadata m;
                     m.moves = {{0, 0, {10, 10, 20, 20}}};
                     // The first dirty rectangle equals the move's destination, so three records
                     // give two regions: repeats are dropped across both lists.
                     m.dirty = {{10, 10, 20, 20}, {30, 30, 40, 40}};
                     return m;
                   }(),
                   {},
                   Kind::Rectangles,
                   true,
                   2});
  cases.push_back(
      {"dirty rectangle negative", with_dirty({{-1, 0, 5, 5}}), {}, Kind::Whole, false, 0});
  auto odd_moves = with_move({1, 1, 2, 2});
  odd_moves.move_answer = 23;
  cases.push_back({"move size not a multiple of 24", odd_moves, {}, Kind::Whole, false, 0});
  auto odd_dirty = with_dirty({{1, 1, 2, 2}});
  odd_dirty.dirty_answer = 15;
  cases.push_back({"dirty size not a multiple of 16", odd_dirty, {}, Kind::Whole, false, 0});
  auto over = with_dirty({{1, 1, 2, 2}});
  // 32 is a multiple of 16 and so passes that check; only the comparison with the 16 bytes
  // available can refuse it.
  over.dirty_answer = 32;
  cases.push_back({"dirty size above the buffer", over, {}, Kind::Whole, false, 0});
  cases.push_back(
      {"metadata above 1 MiB", with_dirty({{1, 1, 2, 2}}), 0x100001, Kind::Whole, false, 0});
  // The limit itself is allowed. The buffer may be far larger than the 16 bytes of records, and
  // only the size answered counts.
  cases.push_back({"metadata of exactly 1 MiB is read", with_dirty({{1, 1, 2, 2}}), 0x100000,
                   Kind::Rectangles, true, 1});
  cases.push_back({"metadata size 0", ScriptedMetadata{}, {}, Kind::Nothing, true, 0});
  // 16 bytes are announced but both calls answer 0, which means an unchanged frame and not an
  // error.
  cases.push_back({"metadata without rectangles", ScriptedMetadata{}, 16, Kind::Nothing, true, 0});

  // Shared by all cases, as by successive frames, so the region counts would also show records
  // left over from an earlier case.
  MetadataBuffers buffers;
  for (auto& c : cases) {
    const std::uint32_t total = c.total.value_or(c.metadata.total());
    const CopyDecision d = decide_copy(false, total, w, h, c.metadata, buffers);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.regions_known, c.known) << c.name;
    EXPECT_EQ(d.regions.size(), c.regions) << c.name;
  }
  // The same metadata gives one known rectangle when not forced, so the outcome here comes from
  // the first argument alone.
  ScriptedMetadata some = with_dirty({{1, 1, 2, 2}});
  const CopyDecision forced = decide_copy(true, some.total(), w, h, some, buffers);
  EXPECT_EQ(forced.kind, Kind::Whole);
  EXPECT_FALSE(forced.regions_known);
}

TEST(DirtyCopyStats, CountsAndReportsEveryTenSeconds) {
  config::testing::start_logging();
  const platform::Instant start{};
  DirtyCopyStats stats;
  stats.last_report = start;
  const std::size_t before = config::testing::logged("renderer", "dirty-copy-stats").size();
  // 10 × 10 + 3 × 3 = 109 pixels, the last field.
  CopyDecision rects{Kind::Rectangles, true, {{0, 0, 10, 10}, {20, 20, 23, 23}}, 109};
  CopyDecision whole{Kind::Whole, true, {{0, 0, 100, 100}}, 10000};
  // A frame with nothing to copy still counts as a frame and as a partial one, which is why the
  // report says partial=2. The whole copy's single region is not added to rects.
  CopyDecision nothing{Kind::Nothing, true, {}, 0};
  count_copy(stats, rects, 100, 100);
  count_copy(stats, whole, 100, 100);
  count_copy(stats, nothing, 100, 100);
  // One millisecond short, then each flag off in turn. None of these calls may reset the counters,
  // or the report below would not show three frames.
  EXPECT_FALSE(log_dirty_copy_stats(stats, true, true, 100, 100, start + 9999ms));
  EXPECT_FALSE(log_dirty_copy_stats(stats, false, true, 100, 100, start + 10s));
  EXPECT_FALSE(log_dirty_copy_stats(stats, true, false, 100, 100, start + 10s));
  const auto line = log_dirty_copy_stats(stats, true, true, 100, 100, start + 10s);
  // (109 + 10000) × 100 ÷ (3 × 100 × 100) = 33.696…
  EXPECT_EQ(line, "frames=3 partial=2 full_fallbacks=1 rects=2 copied=33.70%");
  const auto records = config::testing::logged("renderer", "dirty-copy-stats");
  ASSERT_EQ(records.size(), before + 1);
  EXPECT_EQ(records.back().message, *line);
  EXPECT_EQ(records.back().level, diagnostics::Level::Info);
  // Counted from zero again, from the report on.
  EXPECT_EQ(stats.frames, 0u);
  EXPECT_EQ(stats.last_report, start + 10s);
  // No frames were counted, so the share must come out as 0.00% without dividing by zero.
  EXPECT_EQ(log_dirty_copy_stats(stats, true, true, 100, 100, start + 20s),
            "frames=0 partial=0 full_fallbacks=0 rects=0 copied=0.00%");
}

TEST(CopyMode, OnlyDirtyTurnsTheStatisticsOn) {
  // Surrounding white space, the wide space U+3000 included, and letter case are ignored. The rest
  // must be the whole word, so a further word or a stray byte leaves the statistics off.
  const struct {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{" Dirty ", true},     {"dirty", true},     {"\u3000DIRTY\t", true},
               {"FULL", false},       {"", false},         {"dirty copy", false},
               {std::nullopt, false}, {"dirty\xff", false}};
  for (const auto& c : cases)
    EXPECT_EQ(copy_statistics_requested(c.value), c.on) << c.value.value_or("unset");
}

TEST(StaticRefresh, IntervalGridAndAcquireTimeOut) {
  // 60000 millihertz is 60 Hz, or 16666666.7 ns; the tolerance of 1 ns accepts rounding either
  // way.
  const platform::Duration interval = static_refresh_interval(60000);
  EXPECT_NEAR(static_cast<double>(interval.count()), 1e9 / 60, 1.0);
  // A rate of 0 is given the period of 1 millihertz, so the division stays defined.
  EXPECT_EQ(static_refresh_interval(0), platform::Duration(1000s));
  const platform::Instant t0{1s};
  // Missed refreshes are skipped: the next one is the first grid point after now.
  const struct {
    platform::Duration now;
    platform::Duration expected;  // new last present, from t0
  } grid[] = {{17ms, interval}, {interval * 3 + 1ms, interval * 3}, {interval * 2, interval * 2}};
  for (const auto& g : grid)
    EXPECT_EQ(advance_static_refresh(t0, interval, t0 + g.now), t0 + g.expected);

  // What is left until the refresh is rounded up to whole milliseconds: 15.67 gives 16 and 0.67
  // gives 1, so the wait does not end before the refresh is due. Overdue gives 0. Without static
  // refresh, or before the first present, the wait is 50 ms.
  const struct {
    bool static_refresh;
    std::optional<platform::Instant> last;
    platform::Duration now;
    std::uint32_t expected;
  } timeouts[] = {{false, t0, 1ms, 50}, {true, std::nullopt, 1ms, 50}, {true, t0, 1ms, 16},
                  {true, t0, 16ms, 1},  {true, t0, 17ms, 0},           {true, t0, 0ms, 17}};
  for (const auto& t : timeouts) {
    EXPECT_EQ(acquire_timeout_ms(t.static_refresh, t.last, interval, t0 + t.now), t.expected);
  }
  // A whole second is left at 1 Hz, but the wait is capped at 50 ms.
  EXPECT_EQ(acquire_timeout_ms(true, t0, static_refresh_interval(1000), t0), 50u);
}

}  // namespace
}  // namespace zavo::gpu_renderer
