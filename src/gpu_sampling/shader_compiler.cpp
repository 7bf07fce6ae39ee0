/*
 * Compiles HLSL text to bytecode through the platform's capture interface and keeps the quality
 * programs for reuse. A cell builds the sampling source once, compiles it per entry point in
 * order, and stores either the full set or the first error. Callers get a reference into that
 * cell, so it must outlive their use of it.
 */
#include "gpu_sampling/shader_compiler.h"

#include <string>

#include "base/text.h"
#include "gpu_sampling/shader_texts.h"

namespace zavo::gpu_sampling {
namespace {

// The compiler's messages without the blob's trailing NULs and surrounding blanks, else the
// system's text for the code.
std::string compile_detail(const platform::ShaderCompileOutput& output) {
  if (output.messages) {
    std::string text = valid_utf8(*output.messages);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // NULs have to go first, since blanks in front of them would otherwise not be at the end. A
    // log of nothing but blanks falls through to the system text.
    std::string trimmed(trim_unicode_whitespace(text));
    if (!trimmed.empty()) return trimmed;
  }
  std::string system = platform::system_message_text(output.code);
  return system.empty() ? hex32(output.code) : system;
}

}  // namespace

Result<Bytecode, GpuError> compile_shader(platform::Capture& capture, std::string_view source,
                                          std::string_view entry, std::string_view target) {
  const std::string entry_name(entry);
  const std::string target_name(target);
  platform::ShaderCompileOutput output = capture.compile_shader(source, entry_name, target_name);
  if (hresult_failed(output.code)) {
    return fail(gpu_other("D3DCompile failed: HRESULT(" + hex32(output.code) + "); " +
                          compile_detail(output)));
  }
  if (!output.bytecode) return fail(gpu_other("D3DCompile returned no bytecode"));
  return std::move(*output.bytecode);
}

const SamplingShaderBytecode& SamplingShaderCell::get(platform::Capture& capture) {
  std::call_once(once_, [&] {
    const std::string source = sampling_source();
    std::array<Bytecode, 4> programs;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      auto compiled = compile_shader(capture, source, k_quality_entry_points[i], "ps_5_0");
      if (!compiled) {
        // Returning normally marks the flag as done, so a failed compilation is not retried: later
        // calls see this same error.
        result_.emplace(fail(std::move(compiled.error())));
        return;
      }
      programs[i] = std::move(*compiled);
    }
    result_.emplace(std::move(programs));
  });
  // Both paths above fill the optional before call_once returns, so it holds a value here.
  return *result_;
}

SamplingShaderCell& process_sampling_shaders() {
  static SamplingShaderCell cell;
  return cell;
}

const SamplingShaderBytecode& compile_sampling_shaders(platform::Capture& capture) {
  return process_sampling_shaders().get(capture);
}

}  // namespace zavo::gpu_sampling
