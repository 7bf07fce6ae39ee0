#pragma once
// The simulated machine's GPU drawing with the CPU form of the sampling programs.
#include "gpu_sampling/reference_programs.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_capture.h"

namespace zavo::platform::sim {

inline SimCapture& attach_drawing_capture(Machine& machine) {
  auto& capture = attach_capture(machine);
  capture.use_reference_programs(gpu_sampling::sampling_reference_programs());
  return capture;
}

}  // namespace zavo::platform::sim
