/*
 * Decides what one frame needs and tells a PassSink in order: an optional rebuild of the
 * intermediates, begin_passes, the draws, end_passes. The SizeCache carries the last sizes from
 * frame to frame and decides whether a rebuild is due. Regions start in source coordinates and are
 * carried from pass to pass, so that each pass redraws whatever the changed pixels can reach.
 */
#include "gpu_sampling/pass_plan.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zavo::gpu_sampling {
namespace {

RegionSize region_size(PassSize size) {
  // Region edges are signed, so a larger unsigned size is held at 2147483647 instead of turning
  // negative.
  constexpr std::uint32_t most = std::numeric_limits<std::int32_t>::max();
  return {static_cast<std::int32_t>(std::min(size.width, most)),
          static_cast<std::int32_t>(std::min(size.height, most))};
}

SamplingPass pass(PassProgram program, PassSurface input, PassSurface output, PassSize size,
                  RegionList regions) {
  return {program, input, output, size, std::move(regions)};
}

}  // namespace

SamplingChain choose_chain(bool quality, PassSize source, PassSize target) {
  if (!quality) return SamplingChain::Single;
  if (source == target) return SamplingChain::DefringeOnly;
  // One shrinking axis is enough: 100x100 to 200x50 is a Reduction although the width grows.
  if (target.width < source.width || target.height < source.height) {
    return SamplingChain::Reduction;
  }
  return SamplingChain::Enlargement;
}

Status<GpuError> plan_sampling_passes(bool quality, SizeCache& cache, PassSize source,
                                      PassSize target,
                                      std::optional<std::span<const platform::ScreenRect>> regions,
                                      PassSink& sink) {
  const SamplingChain chain = choose_chain(quality, source, target);
  const bool two_stage = chain == SamplingChain::Reduction || chain == SamplingChain::Enlargement;
  bool whole = !regions;
  if (!cache.valid || cache.source != source || cache.target != target) {
    IntermediateSizes sizes;
    if (two_stage) sizes.a = source;
    if (chain == SamplingChain::Reduction) sizes.b = PassSize{target.width, source.height};
    // Cleared before the rebuild and set only after it succeeds, so a failure makes the next frame
    // try again even at the same sizes.
    cache.valid = false;
    if (auto rebuilt = sink.rebuild_intermediates(sizes); !rebuilt) return rebuilt;
    cache = {true, source, target};
    // New intermediates hold nothing from earlier frames, so drawing only the changed regions
    // would leave the rest without content.
    whole = true;
  }

  const RegionSize src = region_size(source);
  const RegionSize dst = region_size(target);
  RegionList s;
  if (whole) {
    s = {platform::ScreenRect{0, 0, src.width, src.height}};
  } else {
    s = clip_dirty_regions(*regions, src);
    // Leaves before begin_passes, so there is no state to restore. An empty region list ends here
    // too, unlike an absent one, which draws the whole frame.
    if (s.empty()) return {};
  }

  sink.begin_passes({static_cast<float>(source.width), static_cast<float>(source.height),
                     static_cast<float>(target.width), static_cast<float>(target.height)});
  using P = PassProgram;
  using S = PassSurface;
  switch (chain) {
    case SamplingChain::Single:
      sink.draw_pass(pass(P::Presentation, S::Input, S::Output, target,
                          scale_dirty_regions(s, src, dst, 2.0, 2.0)));
      break;
    case SamplingChain::DefringeOnly:
      sink.draw_pass(pass(P::Defringe, S::Input, S::Output, target, pad_dirty_regions(s, src)));
      break;
    case SamplingChain::Reduction: {
      RegionList padded = pad_dirty_regions(s, src);
      sink.draw_pass(pass(P::Defringe, S::Input, S::IntermediateA, source, padded));
      const PassSize b_size{target.width, source.height};
      const RegionSize b = region_size(b_size);
      // Three output pixels expressed in source pixels. Going from 1920 to 960 the ratio is 2 and
      // the reach 6; on an axis that grows, the ratio is held at 1 and the reach is 3.
      const double reach_x = std::max(static_cast<double>(source.width) / target.width, 1.0) * 3;
      const double reach_y = std::max(static_cast<double>(source.height) / target.height, 1.0) * 3;
      // B keeps the source height, so the vertical edges pass through unscaled.
      RegionList horizontal = scale_dirty_regions(padded, src, b, reach_x, std::nullopt);
      sink.draw_pass(pass(P::Horizontal, S::IntermediateA, S::IntermediateB, b_size, horizontal));
      // These regions are already in target columns, so only the rows are scaled here.
      sink.draw_pass(pass(P::Vertical, S::IntermediateB, S::Output, target,
                          scale_dirty_regions(horizontal, b, dst, std::nullopt, reach_y)));
      break;
    }
    case SamplingChain::Enlargement: {
      RegionList padded = pad_dirty_regions(s, src);
      sink.draw_pass(pass(P::Defringe, S::Input, S::IntermediateA, source, padded));
      sink.draw_pass(pass(P::Upscale, S::IntermediateA, S::Output, target,
                          scale_dirty_regions(padded, src, dst, 4.0, 4.0)));
      break;
    }
  }
  sink.end_passes();
  return {};
}

}  // namespace zavo::gpu_sampling
