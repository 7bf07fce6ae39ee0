#include "window_migration/window_scanner.h"

namespace zavo::window_migration {
namespace {

class IdleScannerThread final : public ScannerThread {
 public:
  void wake() override {}
  std::vector<std::string> join() override { return {}; }
};

class IdleWindowScanner final : public WindowScanner {
 public:
  Result<std::unique_ptr<ScannerThread>, std::string> start(platform::Platform&,
                                                            ScannerContext) override {
    return std::make_unique<IdleScannerThread>();
  }
};

}  // namespace

WindowScanner& idle_window_scanner() {
  static IdleWindowScanner scanner;
  return scanner;
}

}  // namespace zavo::window_migration
