#pragma once
// Loads the form scene before each test of the sim desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/sim_desktop.hpp"

namespace platform::sim {

class FormScene : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_scene_file(VELTO_TEST_DATA_DIR "/sim/form.json");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
  }

  // The logged events of one type, oldest first.
  static std::vector<nlohmann::json> events_of(const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const auto& e : event_log()) {
      if (e.at("type") == type) out.push_back(e);
    }
    return out;
  }
};

}  // namespace platform::sim
