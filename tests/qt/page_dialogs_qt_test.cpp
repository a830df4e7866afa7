// The web page's own dialogs (JavaScript alert, confirm and prompt) in the main window, on a
// private X server with a tray host: while one waits for the user, the tray's menu still opens,
// and "Quit Velto AI" ends the program.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "support/env_guard.hpp"
#include "tray_user.hpp"
#include "x_display.hpp"

namespace velto {
namespace {

using testing_support::eventually;
using testing_support::on_main;
using testing_support::TrayUser;

// The web app's page, served over plain HTTP on the loopback address, which is an origin the
// program accepts.
class PageServer {
 public:
  PageServer() {
    server_.Get("/agents", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<!doctype html><title>ready</title><p>Agents</p>", "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(PageDialogsQt, TheTrayMenuWorksWhileThePageWaitsForTheUser) {
  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  PageServer page;
  testing_support::EnvGuard origin_guard("VELTO_WEB_ORIGIN");
  ::setenv("VELTO_WEB_ORIGIN", page.origin().c_str(), 1);
  std::atomic<bool> loop_ended{false};

  const auto drive = [&](AppHandle app) {
    TrayUser user(app, display.name());
    testing_support::TrayHost host(display.name(), 64);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(user.icon_docked());
    auto* window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
    ASSERT_TRUE(window);
    ASSERT_TRUE(eventually([&] {
      return on_main(app, [&] { return window->view()->title() == "ready"; }).value_or(false);
    })) << "the page did not load";

    const QString from = QString::fromStdString(page.origin() + "/agents");
    const struct {
      const char* script;
      QString title;
    } dialogs[] = {
        {"alert('Saved')", "Javascript Alert - " + from},
        {"confirm('Leave?')", "Javascript Confirm - " + from},
        {"prompt('Name?', 'Ada')", "Javascript Prompt - " + from},
    };
    for (const auto& dialog : dialogs) {
      SCOPED_TRACE(dialog.script);
      ASSERT_TRUE(app.window("main")->eval(dialog.script));
      ASSERT_TRUE(user.dialog_shown(dialog.title));
      ASSERT_TRUE(user.open_menu());
      ASSERT_TRUE(user.close_menu());
      ASSERT_TRUE(user.press(dialog.title, "OK"));
      ASSERT_TRUE(eventually([&] {
        return on_main(app, [&] { return testing_support::shown_dialog(dialog.title) == nullptr; })
            .value_or(false);
      }));
    }

    // A dialog that nobody answers does not keep the program from ending.
    ASSERT_TRUE(app.window("main")->eval("confirm('Leave?')"));
    ASSERT_TRUE(user.dialog_shown(dialogs[1].title));
    ASSERT_TRUE(user.open_menu());
    ASSERT_TRUE(user.choose("Quit Velto AI"));
    EXPECT_TRUE(eventually([&] { return loop_ended.load(); }));
  };
  EXPECT_EQ(testing_support::run_driven(drive, loop_ended), 0);
}

}  // namespace
}  // namespace velto
