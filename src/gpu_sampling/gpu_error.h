#pragma once
// The error of the renderer's Direct3D and DXGI code, and the one place that turns a failed call
// into it.
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/capture.h"
#include "platform/errors.h"

namespace zavo::gpu_sampling {

// Why duplication, sampling or presentation stopped. DeviceLost carries no text.
struct GpuError {
  enum class Kind { AccessLost, AccessDenied, DeviceLost, Other };
  Kind kind = Kind::Other;
  std::string message;
  friend bool operator==(const GpuError&, const GpuError&) = default;
};

inline constexpr platform::HResult k_dxgi_error_device_removed = 0x887A0005;
inline constexpr platform::HResult k_dxgi_error_device_reset = 0x887A0007;
inline constexpr platform::HResult k_dxgi_error_access_lost = 0x887A0026;
inline constexpr platform::HResult k_dxgi_error_not_found = 0x887A0002;
inline constexpr platform::HResult k_dxgi_error_wait_timeout = 0x887A0027;
inline constexpr platform::HResult k_e_accessdenied = 0x80070005;
inline constexpr platform::HResult k_e_pointer = 0x80004003;
inline constexpr platform::HResult k_e_fail = 0x80004005;

// Whether an HRESULT reports a failure.
inline bool hresult_failed(platform::HResult code) {
  return (code & 0x80000000u) != 0;
}

// An Other error with a plain text and no record.
inline GpuError gpu_other(std::string message) {
  return {GpuError::Kind::Other, std::move(message)};
}

// "{call} failed: HRESULT(0x887A0026)", logged once at WARN (renderer, gpu-api), then
// classified: device removed or reset is DeviceLost (the text is dropped), access lost is
// AccessLost, E_ACCESSDENIED is AccessDenied from DuplicateOutput only, the rest Other.
// `code` is 0 for a call that succeeded without returning its object.
GpuError gpu_api_error(std::string_view call, platform::HResult code);

// The same for a failure the platform reported as its error object.
inline GpuError check_hresult(std::string_view call, platform::HResult error) {
  return gpu_api_error(call, error);
}

// A created object; a failure through `gpu_api_error`, a success without its object as
// `missing` or, without such a text, as the call's error with `missing_code` (0, or E_POINTER
// for an interface query).
Result<platform::GpuObject, GpuError> made(platform::Capture& capture,
                                           const Result<platform::GpuHandle, platform::HResult>& r,
                                           std::string_view call, const char* missing = nullptr,
                                           platform::HResult missing_code = 0);

}  // namespace zavo::gpu_sampling
