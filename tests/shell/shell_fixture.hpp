#pragma once
// A headless application with the sign-in state registered, that counts main-thread posts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "config/build_settings.hpp"
#include "headless/headless_framework.hpp"
#include "runtime/app_handle.hpp"
#include "shell/login.hpp"
#include "shell/main_window.hpp"
#include "util/url.hpp"

namespace velto::testing_support {

class CountingFramework : public platform::headless::HeadlessFramework {
 public:
  bool post(std::function<void()> job) override {
    ++posted;
    return HeadlessFramework::post(std::move(job));
  }
  std::atomic<int> posted{0};
};

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() { app.manage(std::make_shared<PendingLogin>()); }

  // The web app origin's host, e.g. "app.velto.example".
  static std::string origin_host() { return *util::parse_url(config::kWebOrigin)->host; }
  static std::string origin() { return std::string(config::kWebOrigin); }
  static util::Url url(const std::string& text) {
    auto parsed = util::parse_url(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(util::Url{});
  }

  std::shared_ptr<CountingFramework> fw = std::make_shared<CountingFramework>();
  AppHandle app{fw};
};

}  // namespace velto::testing_support
