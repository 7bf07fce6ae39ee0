/*
 * Walks every DXGI adapter and its outputs with direct system calls, and reads a COM object's
 * reference count. The walk stops at the first real failure, keeping what it had found and naming
 * the call that failed. Each interface is released by hand on the way out.
 */
#include "support/win32/dxgi_reference.h"

#include <windows.h>

#include <dxgi.h>

#include "platform/errors.h"

namespace zavo::test::win32 {
namespace {

std::string failed(const char* call, HRESULT result) {
  return std::string(call) +
         " failed: " + platform::hresult_text(static_cast<std::uint32_t>(result));
}

}  // namespace

PlainOutputs plain_dxgi_outputs() {
  PlainOutputs found;
  IDXGIFactory1* factory = nullptr;
  HRESULT result = CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory));
  if (FAILED(result) || factory == nullptr) {
    found.failure = failed("CreateDXGIFactory1", result);
    return found;
  }
  for (UINT a = 0;; ++a) {
    IDXGIAdapter1* adapter = nullptr;
    result = factory->EnumAdapters1(a, &adapter);
    // Not found marks the normal end of the list, so it leaves the failure text empty.
    if (result == DXGI_ERROR_NOT_FOUND) break;
    if (FAILED(result) || adapter == nullptr) {
      found.failure = failed("EnumAdapters1", result);
      break;
    }
    ++found.adapters;
    DXGI_ADAPTER_DESC1 adapter_desc{};
    adapter->GetDesc1(&adapter_desc);
    std::u16string name;
    for (WCHAR unit : adapter_desc.Description) {
      if (unit == 0) break;
      name.push_back(static_cast<char16_t>(unit));
    }
    for (UINT o = 0;; ++o) {
      IDXGIOutput* output = nullptr;
      result = adapter->EnumOutputs(o, &output);
      if (result == DXGI_ERROR_NOT_FOUND) break;
      if (FAILED(result) || output == nullptr) {
        found.failure = failed("EnumOutputs", result);
        break;
      }
      DXGI_OUTPUT_DESC desc{};
      result = output->GetDesc(&desc);
      // Released before the result is checked, so a failing GetDesc leaks nothing.
      output->Release();
      if (FAILED(result)) {
        found.failure = failed("GetDesc", result);
        break;
      }
      const RECT& r = desc.DesktopCoordinates;
      found.outputs.push_back({name, r.left, r.top, r.right, r.bottom});
    }
    adapter->Release();
    // The inner break leaves only the output loop; the failure text carries the stop out to the
    // adapters.
    if (!found.failure.empty()) break;
  }
  factory->Release();
  return found;
}

std::uint32_t reference_count(std::uint64_t object) {
  auto* unknown = reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(object));
  // Release returns the count after its decrement, so the added reference cancels out: 3 becomes
  // 4, then 3 is returned.
  unknown->AddRef();
  return unknown->Release();
}

}  // namespace zavo::test::win32
