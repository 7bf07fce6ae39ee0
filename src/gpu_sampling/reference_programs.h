#pragma once
// The sampling programs compiled as C++ from the same bodies as the embedded texts: what a
// backend without a GPU runs for each pixel, and what tests compare the GPU's output with.
#include "platform/reference_programs.h"

namespace zavo::gpu_sampling {

// `pixel_main`, `defringe_main`, `horizontal_main`, `vertical_main`, `upscale_main` and
// `identity_main`.
const platform::ReferencePrograms& sampling_reference_programs();

}  // namespace zavo::gpu_sampling
