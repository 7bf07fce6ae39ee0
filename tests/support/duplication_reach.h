#pragma once
// Whether a mirror's set-up failure came before it duplicated the output: a failure in any of
// the calls it makes first means the duplication was never reached, which under Wine is a
// fault of the program, not of Wine.
#include <string_view>

namespace zavo::testing {

inline bool before_duplication(std::string_view message) {
  for (const char* early :
       {"GPU renderer ", "CreateDXGIFactory1", "IDXGIFactory1::EnumAdapters1",
        "IDXGIAdapter::EnumOutputs", "IDXGIOutput::GetDesc", "IDXGIOutput::QueryInterface",
        "no DXGI output matches", "D3D11CreateDevice", "D3D11 returned no device",
        "D3D11 returned no immediate context"}) {
    if (message.starts_with(early)) return true;
  }
  return false;
}

}  // namespace zavo::testing
