#pragma once
// The per-frame decisions of desktop duplication that need no GPU object: how a captured
// frame is brought in (whole, as its changed rectangles, or not at all), the statistics of
// those copies, the static refresh cadence and the acquire time-out.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "gpu_sampling/regions/dirty_regions.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace zavo::gpu_renderer {

// Metadata above this many bytes is not read: the frame is copied whole.
inline constexpr std::uint32_t k_max_metadata_bytes = 0x100000;
// More distinct changed rectangles than this are copied whole.
inline constexpr std::size_t k_max_copy_rects = 128;
inline constexpr std::uint32_t k_move_rect_bytes = 24;
inline constexpr std::uint32_t k_dirty_rect_bytes = 16;

// What the duplication reports of a frame's changes; each call fills the buffer it is given
// and answers the bytes it wrote (GetFrameMoveRects, GetFrameDirtyRects).
class FrameMetadata {
 public:
  virtual ~FrameMetadata() = default;
  virtual Result<std::uint32_t, platform::HResult> move_rects(std::span<std::uint8_t> buffer) = 0;
  virtual Result<std::uint32_t, platform::HResult> dirty_rects(std::span<std::uint8_t> buffer) = 0;
};

struct CopyDecision {
  enum class Kind { Whole, Nothing, Rectangles };
  Kind kind = Kind::Whole;
  // Whether the frame's changed regions are known; `regions` lists them (source coordinates).
  bool regions_known = false;
  std::vector<platform::ScreenRect> regions;
  std::uint64_t area = 0;  // of the listed rectangles, overlaps counted twice
};

// The region buffers, kept from frame to frame.
struct MetadataBuffers {
  std::vector<std::uint8_t> moves;
  std::vector<std::uint8_t> dirty;
};

// `whole` forces a whole copy without known regions: a source texture just made, stale or
// resized, or `full_frame_copy`. Otherwise the metadata decides, against the frame's size.
CopyDecision decide_copy(bool whole, std::uint32_t total_metadata_bytes, std::uint32_t width,
                         std::uint32_t height, FrameMetadata& metadata, MetadataBuffers& buffers);

struct DirtyCopyStats {
  std::uint64_t frames = 0;
  std::uint64_t full_fallbacks = 0;
  std::uint64_t partial = 0;
  std::uint64_t rects = 0;
  std::uint64_t copied = 0;
  platform::Instant last_report{};
};

// Counts one brought-in frame of `width` × `height`.
void count_copy(DirtyCopyStats& stats, const CopyDecision& decision, std::uint32_t width,
                std::uint32_t height);
void count_pass_through(DirtyCopyStats& stats, std::uint32_t width, std::uint32_t height);

// Every 10 s while dirty copies are allowed and the statistics are on: logs
// "frames=… partial=… full_fallbacks=… rects=… copied={p}%" (INFO, renderer,
// dirty-copy-stats) and starts the counts again. Answers the line when it logged one.
std::optional<std::string> log_dirty_copy_stats(DirtyCopyStats& stats, bool dirty_copy_allowed,
                                                bool statistics, std::uint32_t width,
                                                std::uint32_t height, platform::Instant now);

// Whether ZAVO_RENDER_COPY_MODE's value switches the statistics on: only "dirty", blanks
// around it and letter case aside.
bool copy_statistics_requested(const std::optional<std::string>& value);

// 1000 ÷ max(refresh in millihertz, 1) seconds.
platform::Duration static_refresh_interval(std::uint32_t refresh_millihz);

// The last present moved along the refresh grid to its last point not after `now`.
platform::Instant advance_static_refresh(platform::Instant last_present,
                                         platform::Duration interval, platform::Instant now);

// 50 ms, or with static refresh after a first present the time left of the interval, in whole
// milliseconds rounded up, at most 50.
std::uint32_t acquire_timeout_ms(bool static_refresh, std::optional<platform::Instant> last_present,
                                 platform::Duration interval, platform::Instant now);

}  // namespace zavo::gpu_renderer
