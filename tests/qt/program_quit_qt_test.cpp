// The real program, started as a user starts it on a desktop of the test's own (a private X
// server with a tray host, a session bus with a keyring): while a command waits for the user's
// approval, the tray's "Quit Velto AI" ends the program at once with status 0, and the command
// gets no answer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "desktop_session.hpp"
#include "platform/keychain.hpp"
#include "support/child_process.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "support/test_service.hpp"
#include "x_probe.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using testing_support::Answer;
using testing_support::eventually;
using testing_support::read_file;

constexpr const char* kPoll = "POST /devices/dev-quit/poll";
constexpr const char* kResults = "POST /devices/dev-quit/results";
// How long after the program's end a result it sent may still be on its way to the service.
constexpr auto kLateResult = 500ms;

// The tray icon's menu once it is on the screen: the tallest window that no window manager
// places (a tooltip is one line high).
std::optional<testing_support::XProbe::Area> shown_menu(testing_support::XProbe& user) {
  constexpr int kTallerThanATooltip = 80;
  std::optional<testing_support::XProbe::Area> menu;
  for (const auto& area : user.popups())
    if (area.height > kTallerThanATooltip && (!menu || area.height > menu->height)) menu = area;
  return menu;
}

TEST(ProgramTrayQt, QuitEndsTheProgramWhileAnApprovalWaits) {
  testing_support::TempDir root{"velto-quit", "/tmp"};
  testing_support::PrivateKeyring keyring(root.path() / "session");
  ASSERT_TRUE(keyring.ready());
  testing_support::TrayDesktop desktop(root.path() / "trayer.log");
  ASSERT_TRUE(desktop.started()) << "Xvfb or trayer did not start";
  testing_support::XProbe user(desktop.display());
  ASSERT_TRUE(user.connected());

  // A pairing stored by an earlier run.
  std::filesystem::create_directories(root.path() / "runtime");
  std::filesystem::permissions(root.path() / "runtime", std::filesystem::perms::owner_all);
  testing_support::write_text(root.path() / "home/.local/share" / VELTO_IDENTIFIER / "device.json",
                              R"({"device_id":"dev-quit"})");
  ASSERT_TRUE(platform::keychain::save(VELTO_IDENTIFIER, "access_token", "a-quit"));
  ASSERT_TRUE(platform::keychain::save(VELTO_IDENTIFIER, "refresh_token", "r-quit"));

  // The service's one command asks for Notes, which the user has not allowed yet.
  testing_support::TestService service;
  const auto expires = std::chrono::duration_cast<std::chrono::milliseconds>(
                           (std::chrono::system_clock::now() + 10min).time_since_epoch())
                           .count();
  service.queue(kPoll, Answer::json(200, {{"command",
                                           {{"id", "snap"},
                                            {"action", "snapshot"},
                                            {"args", {{"app", "Notes"}}},
                                            {"expiresAt", expires}}}}));
  service.on(kPoll, [&](const testing_support::RecordedRequest&) {
    service.pause(200ms);
    return Answer::with(200, "{}");
  });
  service.on(kResults, [](const testing_support::RecordedRequest&) { return Answer::with(200); });

  std::vector<std::string> env = keyring.env();
  env.insert(env.end(), {
                            "HOME=" + (root.path() / "home").string(),
                            "XDG_RUNTIME_DIR=" + (root.path() / "runtime").string(),
                            "DISPLAY=" + desktop.display(),
                            "QT_QPA_PLATFORM=xcb",
                            "VELTO_API_BASE=" + service.base_url(),
                            "VELTO_CA_FILE=" + service.ca_file().string(),
                            "VELTO_UPDATE_URL=" + service.base_url() + "/desktop/latest.json",
                            "VELTO_SIM_SCENE=" VELTO_TEST_DATA_DIR "/sim/example.json",
                        });
  if (const char* flags = ::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
    env.push_back(std::string("QTWEBENGINE_CHROMIUM_FLAGS=") + flags);
  testing_support::RunningChild program(
      {VELTO_DESKTOP}, env, {.cwd = {}, .in = {}, .out = {}, .err = root.path() / "err"});
  ASSERT_TRUE(program.started());
  const auto diagnose = [&] { return "program:\n" + read_file(root.path() / "err"); };

  ASSERT_TRUE(eventually([&] {
    return testing_support::xdotool(desktop.display(),
                                    {"search", "--onlyvisible", "--name", "^Allow computer use"},
                                    root.path() / "search") == 0;
  })) << diagnose();

  // A click on the icon opens its menu; a click on its last item, "Quit Velto AI", ends the
  // program. The icon docks a moment after the start: until then a click reaches nothing.
  std::optional<int> status;
  const bool ended = eventually([&] {
    desktop.click(testing_support::TrayDesktop::kIconX, testing_support::TrayDesktop::kIconY);
    std::optional<testing_support::XProbe::Area> menu;
    if (!eventually([&] { return (menu = shown_menu(user)).has_value(); }, 5s)) return false;
    constexpr int kAboveTheBottomEdge = 10;
    desktop.click(menu->x + menu->width / 2, menu->y + menu->height - kAboveTheBottomEdge);
    status = program.wait_end(10s);
    return status.has_value();
  });
  ASSERT_TRUE(ended) << "the tray's menu did not end the program\n" << diagnose();
  EXPECT_EQ(*status, 0) << diagnose();
  // The user never answered, so the command got no answer either: quitting is no refusal, and
  // nothing for the command reaches the service, even a moment after the process ended.
  EXPECT_FALSE(service.wait_for_count(kResults, 1, kLateResult))
      << "a result after Quit: " << service.requests(kResults).front().body;
}

}  // namespace
}  // namespace velto
