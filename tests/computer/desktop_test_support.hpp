#pragma once
// Shared set-up of the sim desktop tests: a fresh sim desktop per test, scene builders, the
// pauses the code made, and for the accessibility tests the reference balance at the end.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <initializer_list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "computer/macos/pause.hpp"
#include "computer/macos/snapshot.hpp"
#include "sim/sim_desktop.hpp"

namespace velto::computer::testing {

using nlohmann::json;

// An element of a scene.
inline json element(std::string role, json attrs = json::object()) {
  attrs["AXRole"] = std::move(role);
  return {{"attrs", std::move(attrs)}};
}

inline json with_children(json element, json children) {
  element["children"] = std::move(children);
  return element;
}

// One app with one focused window whose element has the given children.
inline json app_with_window(std::string name, int pid, json children, bool active = true) {
  json window = {{"id", name + "-window"},
                 {"number", pid * 10},
                 {"title", name + " Window"},
                 {"element",
                  {{"attrs", {{"AXRole", "AXWindow"}, {"AXTitle", name + " Window"}}},
                   {"children", std::move(children)}}}};
  return {{"name", std::move(name)},
          {"pid", pid},
          {"active", active},
          {"attrs", {{"AXManualAccessibility", true}, {"AXEnhancedUserInterface", true}}},
          {"focused_window", window["id"]},
          {"windows", json::array({window})}};
}

inline json placed(json e, std::string id, int x, int y, int w = 100, int h = 21) {
  e["id"] = std::move(id);
  e["attrs"]["AXPosition"] = {{"point", {x, y}}};
  e["attrs"]["AXSize"] = {{"size", {w, h}}};
  return e;
}

// A form: [1] name field, [2] password field, [3] save (AXPress works), [4] menu target
// (AXShowMenu works), [5] stubborn button (no actions), [6] a button without position.
inline json form_scene() {
  json save = placed(element("AXButton", {{"AXTitle", "Save"}}), "save", 300, 100, 80, 25);
  save["actions"] = {{"AXPress", true}, {"AXShowMenu", false}};
  json menu = placed(element("AXButton", {{"AXTitle", "More"}}), "more", 400, 100);
  menu["actions"] = {{"AXShowMenu", true}, {"AXPress", true}};
  json stubborn = placed(element("AXButton", {{"AXTitle", "Odd"}}), "odd", 10, 200, 51, 31);
  json nowhere = element("AXButton", {{"AXTitle", "Nowhere"}});
  nowhere["id"] = "nowhere";
  json name = placed(element("AXTextField", {{"AXTitle", "Name"}, {"AXValue", ""}}), "name", 0, 0);
  json password = placed(
      element("AXTextField",
              {{"AXSubrole", "AXSecureTextField"}, {"AXTitle", "Password"}, {"AXValue", ""}}),
      "password", 0, 40);
  return {
      {"apps", {app_with_window("Notes", 501, {name, password, save, menu, stubborn, nowhere})}},
      {"focus", {{"app", "Notes"}}}};
}

// A snapshot of the app that `name` finds (the front app without one), as the dispatcher takes
// it: the app is found first, then its window is listed.
inline JsonResult take_snapshot(std::optional<std::string_view> name, Snapshot& snapshot) {
  auto app = macos::snapshot_app(name);
  if (!app) return std::unexpected(app.error());
  return macos::snapshot(*app, snapshot);
}

// This program's pid as the sim answers it: above any pid the kernel hands out, so a scene's
// app (pid 501, ...) is never taken for the test process.
inline constexpr pid_t kOwnPid = platform::sim::kDefaultOwnPid;

// A fresh sim desktop per test, with the pauses the code made.
class SimDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::sim::reset();
    platform::sim::set_own_pid(kOwnPid);
    macos::set_pause_observer([this](int ms) {
      std::lock_guard lock(mutex_);
      pauses_.push_back(ms);
    });
  }
  void TearDown() override { macos::set_pause_observer({}); }

  void load(const json& scene) {
    auto loaded = platform::sim::load_scene(scene);
    ASSERT_TRUE(loaded) << loaded.error();
  }

  std::vector<int> pauses() {
    std::lock_guard lock(mutex_);
    return pauses_;
  }

  // Events of the log whose "type" is one of the given, oldest first.
  static std::vector<json> events(std::initializer_list<std::string_view> types) {
    std::vector<json> out;
    for (const json& event : platform::sim::event_log()) {
      for (std::string_view type : types) {
        if (event.value("type", "") == type) out.push_back(event);
      }
    }
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<int> pauses_;
};

// The accessibility tests also check that every element reference was balanced.
class DesktopTest : public SimDesktopTest {
 protected:
  void TearDown() override {
    SimDesktopTest::TearDown();
    EXPECT_EQ(platform::sim::over_releases(), 0);
    EXPECT_EQ(platform::sim::stale_uses(), 0);
  }
};

}  // namespace velto::computer::testing
