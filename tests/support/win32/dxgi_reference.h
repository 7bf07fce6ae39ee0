#pragma once
// Plain DXGI and COM calls for the Windows tests, to hold the Capture family up against: what
// the system itself answers, without any of the program's code in between.
#include <cstdint>
#include <string>
#include <vector>

namespace zavo::test::win32 {

struct PlainOutput {
  std::u16string adapter;                                 // the adapter's description
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // the output's desktop coordinates
};

struct PlainOutputs {
  std::vector<PlainOutput> outputs;  // every output of every adapter, in enumeration order
  std::size_t adapters = 0;
  std::string failure;  // the call that ended the search early and its code, or empty
};

PlainOutputs plain_dxgi_outputs();

// The number of references the COM object behind `object` holds now; asking changes nothing.
std::uint32_t reference_count(std::uint64_t object);

}  // namespace zavo::test::win32
