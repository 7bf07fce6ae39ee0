#pragma once
// A simulated machine with LOCALAPPDATA set and the store paths of its user, plus helpers to
// put files in the configuration folder and look at what the store left there.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/store_paths.h"
#include "platform/files.h"
#include "platform/sim/machine.h"

namespace zavo::config::testing {

inline constexpr const char* k_local_app_data = "C:\\Users\\ada\\AppData\\Local";
inline constexpr const char* k_folder = "C:\\Users\\ada\\AppData\\Local\\ZAVO";

class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture() {
    machine.set_variable("LOCALAPPDATA", k_local_app_data);
    paths = *config_store_paths(p);
  }

  static std::string in_folder(const std::string& name) {
    return std::string(k_folder) + "\\" + name;
  }
  void put(const std::string& name, const std::string& bytes) {
    machine.files().put_file(in_folder(name), bytes);
  }
  std::optional<std::string> contents(const std::string& name) {
    return machine.files().contents(in_folder(name));
  }
  std::optional<std::string> store_text() { return contents("config-profiles-v1.json"); }
  // Names in the configuration folder that end in ".tmp".
  std::vector<std::string> temporary_files() {
    std::vector<std::string> names;
    auto listed = p.files->list_directory(k_folder);
    if (!listed) return names;
    for (const auto& entry : *listed) {
      if (entry.name.ends_with(".tmp")) names.push_back(entry.name);
    }
    return names;
  }

  platform::sim::Machine machine;
  platform::Platform& p = machine.platform();
  ConfigStorePaths paths;
};

}  // namespace zavo::config::testing
