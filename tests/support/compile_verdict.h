#pragma once
// How the Windows smokes judge the shader compiler's answer. A compiler that lacks a feature
// says so (E_NOTIMPL and "not yet implemented"), which is the system's limit, not a fault of
// the program's texts; any other compile failure is one.
#include <string_view>

namespace zavo::testing {

inline bool compiler_lacks_a_feature(std::string_view compile_error) {
  return compile_error.starts_with("D3DCompile failed: HRESULT(0x80004001); ") &&
         compile_error.find("not yet implemented") != std::string_view::npos;
}

inline bool is_compile_error(std::string_view error) {
  return error.starts_with("D3DCompile ");
}

}  // namespace zavo::testing
