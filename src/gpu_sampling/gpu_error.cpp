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
      return {GpuError::Kind::DeviceLost, {}};
    case k_dxgi_error_access_lost:
      return {GpuError::Kind::AccessLost, std::move(text)};
    case k_e_accessdenied:
      if (call == "IDXGIOutput1::DuplicateOutput") {
        return {GpuError::Kind::AccessDenied, std::move(text)};
      }
      break;
    default:
      break;
  }
  return {GpuError::Kind::Other, std::move(text)};
}

}  // namespace zavo::gpu_sampling
