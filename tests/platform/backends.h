#pragma once
// The backends a contract suite runs against: the simulated machine, and the real posix
// families on a fresh temporary folder.
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>

#include "platform/platform.h"
#include "platform/sim/machine.h"

namespace zavo::platform::testing {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
  // A folder of the backend's own that exists and is empty.
  virtual const std::string& root() = 0;
  // A second process of the same machine (sim only; posix tests use real processes).
  virtual Platform* second_process() { return nullptr; }
};

class SimBackend final : public Backend {
 public:
  SimBackend() { machine.files().put_directory(root_); }
  Platform& platform() override { return machine.platform(); }
  const std::string& root() override { return root_; }
  Platform* second_process() override { return &machine.start_process().platform(); }
  sim::Machine machine;

 private:
  std::string root_ = "C:\\Users\\user\\Work";
};

// Builds posix families; defined in posix_backend.cpp.
std::unique_ptr<Backend> make_posix_backend();

inline std::string unique_suffix() {
  static std::mt19937_64 random{std::random_device{}()};
  return std::to_string(random());
}

enum class BackendKind { Sim, Posix };

inline std::unique_ptr<Backend> make_backend(BackendKind kind) {
  if (kind == BackendKind::Sim) return std::make_unique<SimBackend>();
  return make_posix_backend();
}

inline std::string backend_name(BackendKind kind) {
  return kind == BackendKind::Sim ? "Sim" : "Posix";
}

inline void PrintTo(BackendKind kind, std::ostream* out) {
  *out << backend_name(kind);
}

}  // namespace zavo::platform::testing
