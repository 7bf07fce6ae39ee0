#pragma once
// The process-wide default of `high_performance_sampling` for groups that leave it unset: off
// when some hardware adapter reports memory that is not unified, on otherwise, including when
// the adapters cannot be inspected.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/capture.h"

namespace zavo::gpu_renderer {

// One adapter as the probe sees it; `unified` is empty when it was not inspected or the
// inspection failed.
struct AdapterProbe {
  std::string name;
  bool software = false;
  std::optional<bool> unified;
};

// Every adapter, or the text of what ended the enumeration early (a call that succeeds without
// its object among them).
Result<std::vector<AdapterProbe>, std::string> probe_adapters(platform::Capture& capture);

// Looks at every adapter once and logs its finding (INFO, renderer, sampling-default). Never
// fails: every failure answers true.
bool probe_sampling_device(platform::Capture& capture);

// A once-only cell of the default: the first user probes, concurrent first users wait.
class SamplingDefaultCell {
 public:
  bool get(platform::Capture& capture);

 private:
  std::once_flag once_;
  bool value_ = true;
};

// The process's default, probed on the first call.
bool default_high_performance_sampling(platform::Capture& capture);

// The group's choice, or the default of `cell` (the process's when none) when it has none. The
// probe runs only for a group without a choice.
bool resolve_high_performance_sampling(std::optional<bool> option, platform::Capture& capture,
                                       SamplingDefaultCell* cell = nullptr);

}  // namespace zavo::gpu_renderer
