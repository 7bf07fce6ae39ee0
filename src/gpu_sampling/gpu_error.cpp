/*
 * Turns failed platform calls into GpuError values, logging them on the way. gpu_api_error does
 * the classification, and made relies on it while wrapping a returned handle as a GpuObject.
 */
#include "gpu_sampling/gpu_error.h"

#include "base/text.h"
#include "diagnostics/log.h"

namespace zavo::gpu_sampling {

GpuError gpu_api_error(std::string_view call, platform::HResult code) {
  std::string text(call);
  text += " failed: HRESULT(" + hex32(code) + ")";
  diagnostics::log_event(diagnostics::Level::Warn, "renderer", "gpu-api", std::nullopt, text);
  switch (code) {
    case k_dxgi_error_device_removed:
    case k_dxgi_error_device_reset:
      // The text has already been logged, and leaving it out makes device losses from different
      // calls compare equal.
      return {GpuError::Kind::DeviceLost, {}};
    case k_dxgi_error_access_lost:
      return {GpuError::Kind::AccessLost, std::move(text)};
    case k_e_accessdenied:
      // The same code from another call breaks out of the switch and becomes Other.
      if (call == "IDXGIOutput1::DuplicateOutput") {
        return {GpuError::Kind::AccessDenied, std::move(text)};
      }
      break;
    default:
      break;
  }
  return {GpuError::Kind::Other, std::move(text)};
}

Result<platform::GpuObject, GpuError> made(platform::Capture& capture,
                                           const Result<platform::GpuHandle, platform::HResult>& r,
                                           std::string_view call, const char* missing,
                                           platform::HResult missing_code) {
  if (!r) return fail(gpu_api_error(call, r.error()));
  if (*r == 0) {
    // A success without its object takes this path unlogged when the caller supplied a text.
    if (missing != nullptr) return fail(gpu_other(missing));
    return fail(gpu_api_error(call, missing_code));
  }
  return platform::GpuObject(capture, *r);
}

}  // namespace zavo::gpu_sampling
