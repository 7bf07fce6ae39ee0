/*
 * Works out whether sampling should default to its high-performance form by asking the graphics
 * adapters about their memory. probe_adapters walks the adapters of a DXGI factory and creates a
 * short-lived device on the hardware ones; probe_sampling_device folds what came back into one
 * boolean and logs it. A SamplingDefaultCell keeps that boolean, so the cost is paid once per
 * cell. resolve_high_performance_sampling turns to a cell only for a group that made no choice.
 */
#include "gpu_renderer/sampling_default.h"

#include <vector>

#include "base/text.h"
#include "diagnostics/log.h"
#include "gpu_sampling/gpu_error.h"

namespace zavo::gpu_renderer {
namespace {

using platform::GpuObject;

std::string adapter_name(const platform::AdapterDesc1& desc) {
  std::u16string units;
  for (char16_t unit : desc.description) {
    // The description is a fixed array, so the name ends at the first zero unit, or at the array's
    // end when there is none.
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16_to_utf8(units);
}

std::string probe_text(const AdapterProbe& adapter) {
  std::string text =
      adapter.name + ": software=" + (adapter.software ? "true" : "false") + ", unified=";
  // Three states stay apart in the log: None for not known, Some(true) and Some(false) for an
  // answer.
  if (!adapter.unified) return text + "None";
  return text + "Some(" + (*adapter.unified ? "true" : "false") + ")";
}

// Whether the adapter's memory is unified, or nothing when that could not be asked.
std::optional<bool> inspect(platform::Capture& capture, platform::GpuHandle adapter,
                            const std::string& name) {
  std::string failure;
  auto created = capture.create_device(adapter, 0, {}, false);
  if (!created) {
    failure = platform::hresult_text(created.error());
  } else if (created->device == 0) {
    failure = platform::hresult_text(gpu_sampling::k_e_pointer);
  } else {
    GpuObject device(capture, created->device);
    GpuObject context(capture, created->context);
    auto options = capture.check_feature_options2(device.get());
    // An answer returns here, so the warning below is reached only with `failure` filled in.
    if (options) return (*options)[7] != 0;
    failure = platform::hresult_text(options.error());
  }
  diagnostics::log_event_string(
      diagnostics::Level::Warn, "renderer", "sampling-default", std::nullopt,
      "could not inspect memory architecture for " + name + ": " + failure);
  return std::nullopt;
}

}  // namespace

Result<std::vector<AdapterProbe>, std::string> probe_adapters(platform::Capture& capture) {
  auto factory_handle = capture.create_dxgi_factory1();
  if (!factory_handle) return fail(platform::hresult_text(factory_handle.error()));
  if (*factory_handle == 0) return fail(platform::hresult_text(gpu_sampling::k_e_pointer));
  GpuObject factory(capture, *factory_handle);
  std::vector<AdapterProbe> adapters;
  for (std::uint32_t index = 0;; ++index) {
    auto adapter_handle = capture.enum_adapters1(factory.get(), index);
    if (!adapter_handle) {
      // Running past the last adapter is the normal end: with two adapters, indexes 0 and 1
      // succeed and index 2 lands here. Another error discards the adapters gathered so far.
      if (adapter_handle.error() == gpu_sampling::k_dxgi_error_not_found) return adapters;
      return fail(platform::hresult_text(adapter_handle.error()));
    }
    if (*adapter_handle == 0) return fail(platform::hresult_text(gpu_sampling::k_e_pointer));
    GpuObject adapter(capture, *adapter_handle);
    auto desc = capture.adapter_desc1(adapter.get());
    if (!desc) return fail(platform::hresult_text(desc.error()));
    AdapterProbe probe{adapter_name(*desc), (desc->flags & platform::k_adapter_flag_software) != 0,
                       std::nullopt};
    // A failed inspection leaves `unified` empty and keeps the adapter in the list; it does not
    // end the enumeration.
    if (!probe.software) probe.unified = inspect(capture, adapter.get(), probe.name);
    adapters.push_back(std::move(probe));
  }
}

bool probe_sampling_device(platform::Capture& capture) {
  auto adapters = probe_adapters(capture);
  bool answer = true;
  std::string details;
  if (adapters) {
    std::vector<std::string> lines;
    for (const AdapterProbe& adapter : *adapters) {
      // An empty optional does not equal false, so an adapter that could not be inspected leaves
      // the answer alone. One hardware adapter with Some(false) is enough to turn it off, whatever
      // the others report.
      if (!adapter.software && adapter.unified == false) answer = false;
      lines.push_back(probe_text(adapter));
    }
    details = join_with_semicolons(lines);
  } else {
    details = "probe failed: " + adapters.error();
  }
  diagnostics::log_event_string(
      diagnostics::Level::Info, "renderer", "sampling-default", std::nullopt,
      std::string("high-performance=") + (answer ? "true" : "false") + "; " + details);
  return answer;
}

bool SamplingDefaultCell::get(platform::Capture& capture) {
  // Only the first caller's `capture` is used. If the probe throws, the flag stays unset and the
  // next caller probes again.
  std::call_once(once_, [&] { value_ = probe_sampling_device(capture); });
  return value_;
}

bool default_high_performance_sampling(platform::Capture& capture) {
  static SamplingDefaultCell cell;
  return cell.get(capture);
}

bool resolve_high_performance_sampling(std::optional<bool> option, platform::Capture& capture,
                                       SamplingDefaultCell* cell) {
  if (option) return *option;
  return cell != nullptr ? cell->get(capture) : default_high_performance_sampling(capture);
}

}  // namespace zavo::gpu_renderer
