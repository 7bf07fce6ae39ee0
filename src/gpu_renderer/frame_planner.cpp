/*
 * Chooses how little of a duplicated frame can be copied, and times the repeats of a still
 * picture. `decide_copy` turns the frame's change lists into a `CopyDecision`, `count_copy` adds
 * that decision to the statistics, and `log_dirty_copy_stats` reports and clears them. Metadata
 * that can't be read or trusted leads to a whole copy instead of an error. The timing functions
 * keep no state: the caller passes in the last present and the current time.
 */
#include "gpu_renderer/frame_planner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

#include "base/saturating.h"
#include "base/text.h"
#include "diagnostics/log.h"

namespace zavo::gpu_renderer {
namespace {

using namespace std::chrono_literals;

// The answer for every doubtful case. The regions are marked unknown, so the caller can't limit
// its redraw to them either.
CopyDecision whole_copy() {
  return {CopyDecision::Kind::Whole, false, {}, 0};
}

// Copies the bytes because a record in a byte buffer can't simply be read through an integer
// pointer.
std::int32_t read_i32(const std::uint8_t* bytes) {
  std::int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

platform::ScreenRect read_rect(const std::uint8_t* bytes) {
  return {read_i32(bytes), read_i32(bytes + 4), read_i32(bytes + 8), read_i32(bytes + 12)};
}

// Reads one kind of record into `buffer`, sized for the whole metadata; nothing when the call
// fails or answers a size the buffer cannot hold or that is not whole records.
std::optional<std::uint32_t> read_records(
    std::vector<std::uint8_t>& buffer, std::uint32_t total, std::uint32_t record,
    const std::function<Result<std::uint32_t, platform::HResult>(std::span<std::uint8_t>)>& call) {
  // The total covers both kinds of record, so a buffer of that size holds either list alone. It is
  // rounded up to whole records: 100 bytes of 24-byte records give 5 records, or 120 bytes.
  const std::size_t records = (static_cast<std::size_t>(total) + record - 1) / record;
  buffer.assign(records * record, 0);
  auto written = call(buffer);
  if (!written || *written > buffer.size() || *written % record != 0) return std::nullopt;
  return *written;
}

}  // namespace

// The tests run from cheap to costly, and the metadata is read only when it could save copying. A
// total of zero means that nothing changed, which is a known, empty set of regions, unlike the
// unknown regions of a whole copy.
CopyDecision decide_copy(bool whole, std::uint32_t total, std::uint32_t width, std::uint32_t height,
                         FrameMetadata& metadata, MetadataBuffers& buffers) {
  if (whole) return whole_copy();
  if (total == 0) return {CopyDecision::Kind::Nothing, true, {}, 0};
  if (total > k_max_metadata_bytes) return whole_copy();
  auto moves = read_records(buffers.moves, total, k_move_rect_bytes,
                            [&](std::span<std::uint8_t> b) { return metadata.move_rects(b); });
  if (!moves) return whole_copy();
  auto dirty = read_records(buffers.dirty, total, k_dirty_rect_bytes,
                            [&](std::span<std::uint8_t> b) { return metadata.dirty_rects(b); });
  if (!dirty) return whole_copy();
  if (static_cast<std::uint64_t>(width) * height == 0) return whole_copy();

  CopyDecision decision{CopyDecision::Kind::Rectangles, true, {}, 0};
  // Takes one rectangle; false when the frame must be copied whole.
  auto add = [&](const platform::ScreenRect& r) {
    const bool valid = r.left >= 0 && r.left < r.right &&
                       static_cast<std::int64_t>(r.right) <= width && r.top >= 0 &&
                       r.top < r.bottom && static_cast<std::int64_t>(r.bottom) <= height;
    if (!valid) return false;
    if (std::ranges::find(decision.regions, r) != decision.regions.end()) return true;
    if (decision.regions.size() == k_max_copy_rects) return false;
    decision.regions.push_back(r);
    decision.area += static_cast<std::uint64_t>(r.right - r.left) * (r.bottom - r.top);
    return true;
  };
  // The new frame already shows the moved pixels at their destination, so that is the only part to
  // copy and the source point can be skipped.
  for (std::uint32_t at = 0; at < *moves; at += k_move_rect_bytes) {
    // The destination, after the source point.
    if (!add(read_rect(buffers.moves.data() + at + 8))) return whole_copy();
  }
  for (std::uint32_t at = 0; at < *dirty; at += k_dirty_rect_bytes) {
    if (!add(read_rect(buffers.dirty.data() + at))) return whole_copy();
  }
  if (decision.regions.empty()) {
    decision.kind = CopyDecision::Kind::Nothing;
    return decision;
  }
  // From half of the frame upwards one whole copy is made. At 1920 × 1080, a 960 × 1080 rectangle
  // gives 1,036,800 × 100 against 2,073,600 × 50, which are equal, so the frame is copied whole.
  // Overlaps count twice and can tip the balance earlier.
  if (saturating_multiply(decision.area, 100) >=
      saturating_multiply(static_cast<std::uint64_t>(width) * height, 50)) {
    // The caller can still redraw only these regions, although it copies everything.
    decision.kind = CopyDecision::Kind::Whole;  // regions stay known
  }
  return decision;
}

// `full_fallbacks` counts each whole copy, including forced ones. A frame that needed no copy
// counts as partial and adds no pixels.
void count_copy(DirtyCopyStats& stats, const CopyDecision& decision, std::uint32_t width,
                std::uint32_t height) {
  ++stats.frames;
  switch (decision.kind) {
    case CopyDecision::Kind::Whole:
      ++stats.full_fallbacks;
      stats.copied += static_cast<std::uint64_t>(width) * height;
      break;
    case CopyDecision::Kind::Nothing:
      ++stats.partial;
      break;
    case CopyDecision::Kind::Rectangles:
      ++stats.partial;
      stats.rects += decision.regions.size();
      stats.copied += decision.area;
      break;
  }
}

void count_pass_through(DirtyCopyStats& stats, std::uint32_t width, std::uint32_t height) {
  // A default `CopyDecision` is a whole copy, so a passed-through frame counts as a full fallback
  // with all its pixels.
  count_copy(stats, CopyDecision{}, width, height);
}

std::optional<std::string> log_dirty_copy_stats(DirtyCopyStats& stats, bool dirty_copy_allowed,
                                                bool statistics, std::uint32_t width,
                                                std::uint32_t height, platform::Instant now) {
  if (!dirty_copy_allowed || !statistics) return std::nullopt;
  if (now - stats.last_report < platform::Duration(10s)) return std::nullopt;
  // Takes the current size for every frame of the period. Four frames of 100 × 100 with 10,000
  // pixels copied give 25.00%.
  const std::uint64_t pixels = saturating_multiply(saturating_multiply(stats.frames, width),
                                                   static_cast<std::uint64_t>(height));
  const double percent =
      pixels == 0 ? 0.0 : static_cast<double>(stats.copied) * 100.0 / static_cast<double>(pixels);
  std::string line = "frames=" + to_decimal(stats.frames) +
                     " partial=" + to_decimal(stats.partial) +
                     " full_fallbacks=" + to_decimal(stats.full_fallbacks) +
                     " rects=" + to_decimal(stats.rects) + " copied=" + to_fixed(percent, 2) + "%";
  diagnostics::log_event(diagnostics::Level::Info, "renderer", "dirty-copy-stats", std::nullopt,
                         line);
  // Clears the report time too, so it has to be set again afterwards.
  stats = DirtyCopyStats{};
  stats.last_report = now;
  return line;
}

bool copy_statistics_requested(const std::optional<std::string>& value) {
  if (!value || !is_valid_utf8(*value)) return false;
  return ascii_lowercase(trim_unicode_whitespace(*value)) == "dirty";
}

platform::Duration static_refresh_interval(std::uint32_t refresh_millihz) {
  // 60000 millihertz give about 16.67 ms. Zero is raised to 1, which avoids the division by zero
  // and gives 1000 seconds.
  const double seconds = 1000.0 / static_cast<double>(std::max<std::uint32_t>(refresh_millihz, 1));
  return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
}

// Expects a repeat that is already due; called earlier, it would answer a point after `now`. An
// interval of zero or less has no grid and would break the division, so `now` is returned.
platform::Instant advance_static_refresh(platform::Instant last_present,
                                         platform::Duration interval, platform::Instant now) {
  if (interval <= platform::Duration::zero()) return now;
  platform::Instant next = last_present + interval;
  if (next + interval <= now) {
    // The integer division drops the part of an interval that has begun. With a last present at 0,
    // an interval of 10 and now at 37, `next` is 10, two more whole intervals fit, and the result
    // is 30.
    next += interval * ((now - next) / interval);
  }
  return next;
}

std::uint32_t acquire_timeout_ms(bool static_refresh, std::optional<platform::Instant> last_present,
                                 platform::Duration interval, platform::Instant now) {
  if (!static_refresh || !last_present) return 50;
  const platform::Duration left = *last_present + interval - now;
  if (left <= platform::Duration::zero()) return 0;
  // Rounded down, 0.3 ms would become 0 and the caller would spin until the repeat is due; rounded
  // up, it waits 1 ms.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<std::uint32_t>(std::min<std::int64_t>(ms, 50));
}

}  // namespace zavo::gpu_renderer
