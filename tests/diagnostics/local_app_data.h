#pragma once
// The real environment of a test process, with LOCALAPPDATA pointing at a folder of the test.
#include <string>

#include "platform/environment.h"
#include "support/forwarding_environment.h"

namespace zavo::diagnostics::testing {

class LocalAppDataEnvironment final : public test_support::ForwardingEnvironment {
 public:
  LocalAppDataEnvironment(platform::Environment& real, std::string local_app_data)
      : ForwardingEnvironment(real), local_app_data_(std::move(local_app_data)) {}
  std::optional<std::string> variable(std::string_view name) override {
    if (name == "LOCALAPPDATA") return local_app_data_;
    return real_.variable(name);
  }

 private:
  std::string local_app_data_;
};

}  // namespace zavo::diagnostics::testing
