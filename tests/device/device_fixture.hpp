#pragma once
// The Device link against the HTTPS test service: a headless application with its event loop
// running, the Device link's and Computer use's state, a data folder of its own, keychain items
// of this process's own in the session's Secret Service, a clean sim desktop and a loop whose
// pause and time-outs are shortened (the application's DeviceSeam).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "computer/state.hpp"
#include "computer/takeover.hpp"
#include "device/device_seam.hpp"
#include "device/device_state.hpp"
#include "device/pairing_store.hpp"
#include "device/poll_loop.hpp"
#include "headless/headless_framework.hpp"
#include "platform/keychain.hpp"
#include "shell/tray.hpp"
#include "sim/sim_desktop.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/headless_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"

namespace velto::device::testing {

using namespace std::chrono_literals;
using testing_support::Answer;
using testing_support::RecordedRequest;
using util::Json;

// Waits until `done` holds, at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr auto kPause = 300ms;

  DeviceTest() {
    ::setenv("VELTO_API_BASE", service.base_url().c_str(), 1);
    ::setenv("VELTO_CA_FILE", service.ca_file().c_str(), 1);
    fw->set_data_dir(dir.path() / "data");
    app.manage(std::make_shared<DeviceState>());
    app.manage(std::make_shared<computer::ComputerState>());
    app.manage(std::make_shared<DeviceSeam>(DeviceSeam{.keychain_service = keychain_service_name(),
                                                       .pause = kPause,
                                                       .poll_timeout = 3s,
                                                       .renewal_timeout = 3s,
                                                       .result_timeout = 3s}));
    platform::sim::reset();
    platform::sim::set_own_pid(platform::sim::kDefaultOwnPid);
    *computer::takeover::BURST.lock() = std::nullopt;
  }

  ~DeviceTest() override {
    // The poll task ends at its next pass once no pairing is held.
    save(app, std::nullopt);
    EXPECT_TRUE(eventually([this] { return !app.state<DeviceState>().polling.load(); }));
  }

  // The application's seam; a test changes it before it starts the poll task.
  DeviceSeam& seam() { return app.state<DeviceSeam>(); }

  static std::string keychain_service_name() {
    return "velto.device-test." + std::to_string(::getpid());
  }

  std::filesystem::path pairing_path() const { return dir.path() / "data" / "device.json"; }
  std::string stored_file() const { return testing_support::read_file(pairing_path()); }
  void write_file(const std::string& text) const {
    std::filesystem::create_directories(pairing_path().parent_path());
    std::ofstream(pairing_path(), std::ios::binary) << text;
  }

  static std::optional<std::string> item(std::string_view account) {
    auto read = platform::keychain::read(keychain_service_name(), account);
    EXPECT_TRUE(read) << read.error();
    return read.value_or(std::nullopt);
  }
  static void put_items(const std::string& access, const std::string& refresh) {
    ASSERT_TRUE(platform::keychain::save(keychain_service_name(), kAccessTokenAccount, access));
    ASSERT_TRUE(platform::keychain::save(keychain_service_name(), kRefreshTokenAccount, refresh));
  }

  // Makes the pairing current and stored, as a finished pairing leaves it.
  void paired(const Pairing& pairing) { save(app, pairing); }

  std::vector<platform::MessageDialog> dialogs_when(std::size_t n) {
    EXPECT_TRUE(eventually([&] { return fw->dialogs_shown().size() >= n; }));
    return fw->dialogs_shown();
  }

  // Builds the program's tray on the application, as the setup step does, and returns its icon.
  std::shared_ptr<platform::headless::HeadlessTray> with_tray() {
    fw->run_and_wait([this] { EXPECT_TRUE(build_tray(app)); });
    return fw->headless_tray(kTrayId);
  }
  static std::string item_text(const platform::headless::HeadlessTray& tray, const char* id) {
    return tray.item(id).value_or(platform::MenuEntry{}).text;
  }

  bool polling() { return app.state<DeviceState>().polling.load(); }
  bool ended() {
    return eventually([this] { return !polling(); });
  }

  static Json command(const std::string& id, const std::string& action, Json args = nullptr,
                      std::int64_t expires_at = now_ms() + 600'000) {
    return {{"id", id}, {"action", action}, {"args", std::move(args)}, {"expiresAt", expires_at}};
  }
  static Json body_of(const RecordedRequest& request) {
    return Json::parse(request.body, nullptr, false);
  }

  // A redirect to the same service under another host name, where the path "/elsewhere" answers
  // every method as a successful renewal would: anything that arrives there was sent on.
  Answer moved_away(int status) {
    for (const char* method : {"GET ", "POST ", "DELETE "}) {
      service.on(std::string(method) + "/elsewhere", [](const RecordedRequest&) {
        return Answer::json(200, {{"accessToken", "stolen"}, {"refreshToken", "stolen"}});
      });
    }
    return Answer::with(status).header("Location", service.other_host_origin() + kElsewhere);
  }
  static constexpr const char* kElsewhere = "/api/v1/elsewhere";
  std::size_t sent_elsewhere() const {
    std::size_t n = 0;
    for (const auto& request : service.requests()) n += request.path == kElsewhere ? 1 : 0;
    return n;
  }

  // An answer with both tokens and a member nested 120,000 levels deep: within the answer limit
  // of the device API, and deep enough to overflow the stack of a recursive copy.
  static std::string deep_tokens() {
    return R"({"accessToken":"A2","refreshToken":"R2","x":)" + std::string(120'000, '[') +
           std::string(120'000, ']') + "}";
  }

  testing_support::EnvGuard api_guard_{"VELTO_API_BASE"};
  testing_support::EnvGuard ca_guard_{"VELTO_CA_FILE"};
  testing_support::TempDir dir{"velto-device"};
  testing_support::TestService service;
  std::shared_ptr<platform::headless::HeadlessFramework> fw =
      std::make_shared<platform::headless::HeadlessFramework>();
  testing_support::HeadlessLoop loop{fw};
  AppHandle app{fw};
};

}  // namespace velto::device::testing
