#pragma once
// The backends a contract suite runs against: the simulated machine, and the real posix
// families on a fresh temporary folder.
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/sim/machine.h"

namespace zavo::platform::testing {

// Whatever the other process must keep open while it lives.
using Keep = std::vector<std::shared_ptr<void>>;
using PeerStep = std::function<bool(KernelObjects&, Keep&)>;

// Another process on the same machine. It runs one step, answers, and stays alive holding what
// the step kept until it is killed (a real SIGKILL on posix).
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void start(PeerStep step) = 0;
  // The step's answer; blocks until the step returned.
  virtual bool answer() = 0;
  virtual void kill() = 0;
  bool run(PeerStep step) {
    start(std::move(step));
    return answer();
  }
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
  // A folder of the backend's own that exists and is empty.
  virtual const std::string& root() = 0;
  virtual std::unique_ptr<Peer> make_peer() = 0;
  // From now on only other threads end a wait: a virtual clock stops moving time by itself.
  virtual void stop_auto_advance() {}
};

class SimPeer final : public Peer {
 public:
  explicit SimPeer(sim::Machine& machine) : process_(machine.start_process()) {}
  ~SimPeer() override { kill(); }
  void start(PeerStep step) override {
    thread_ = std::thread(
        [this, step = std::move(step)] { answer_.set_value(step(process_.kernel(), keep_)); });
  }
  bool answer() override {
    bool value = answer_.get_future().get();
    thread_.join();
    return value;
  }
  void kill() override {
    process_.kill();  // wakes a step still waiting: its handles are closed
    if (thread_.joinable()) thread_.join();
    keep_.clear();
  }

 private:
  sim::VirtualProcess& process_;
  std::thread thread_;
  std::promise<bool> answer_;
  Keep keep_;
};

class SimBackend final : public Backend {
 public:
  SimBackend() { machine.files().put_directory(root_); }
  Platform& platform() override { return machine.platform(); }
  const std::string& root() override { return root_; }
  std::unique_ptr<Peer> make_peer() override { return std::make_unique<SimPeer>(machine); }
  void stop_auto_advance() override { machine.clock().set_auto_advance(false); }
  sim::Machine machine;

 private:
  std::string root_ = "C:\\Users\\user\\Work";
};

// Builds posix families; defined in posix_backend.cpp.
std::unique_ptr<Backend> make_posix_backend();

inline std::string unique_suffix() {
  static std::mt19937_64 random{std::random_device{}()};
  return to_decimal(random());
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
