// The web app's page in Debian's chromium, headless: the console changes nothing on the page
// while its data stays the same, the page opened at the console's address keeps the key to its
// own origin (it drops it from the address and keeps it across a reload; a server on another
// port of 127.0.0.1 never receives it, and a page of that server cannot use the console's API),
// the page without the console's key says that it needs it, and the web app's sign-in outlasts
// the browser's session in the same profile, as it does in the program's window across runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "browser_session.hpp"
#include "devservice_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velto::devservice {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A page of the test's own that shows the console in a frame and, once the console shows the
// computer and the log, counts every change of the console's document for three of its
// refreshes. The browser runs without the same-origin rule, so that it may look into the frame.
constexpr const char* kWatcher = R"(<!doctype html>
<pre id="out">never shown</pre>
<iframe id="console" src="@CONSOLE@"></iframe>
<script>
const frame = document.getElementById("console");
frame.addEventListener("load", () => {
  const page = frame.contentDocument;
  const shown = setInterval(() => {
    const log = page.getElementById("log");
    if (!log || !log.textContent || !page.getElementById("device").textContent.includes("Studio"))
      return;
    clearInterval(shown);
    const line = log.firstChild;
    let changes = 0;
    new MutationObserver((list) => { changes += list.length; }).observe(page.body,
        {subtree: true, childList: true, characterData: true, attributes: true});
    setTimeout(() => {
      document.getElementById("out").textContent = "changes: " + changes + ", log node kept: " +
          (page.getElementById("log").firstChild === line);
    }, 6500);
  }, 100);
});
</script>
)";

std::vector<std::string> browser_env(const std::filesystem::path& home) {
  return {"PATH=/usr/bin:/bin", "HOME=" + home.string()};
}

// A page with each @NAME@ replaced by its value.
std::string filled(std::string page,
                   const std::vector<std::pair<std::string, std::string>>& slots) {
  for (const auto& [name, value] : slots)
    for (auto at = page.find(name); at != std::string::npos;
         at = page.find(name, at + value.size()))
      page.replace(at, name.size(), value);
  return page;
}

// A server of the test's own on another port of 127.0.0.1, as another user's may be: it serves
// a page at / and keeps the headers of every other request it gets.
class OtherServer {
 public:
  explicit OtherServer(std::string page) : page_(std::move(page)) {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page_, "text/html");
    });
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      received_ += req.path + "\n";
      for (const auto& [name, value] : req.headers) received_ += name + ": " + value + "\n";
      res.set_content("ok", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~OtherServer() {
    server_.stop();
    if (serving_.joinable()) serving_.join();
  }
  OtherServer(const OtherServer&) = delete;
  OtherServer& operator=(const OtherServer&) = delete;

  bool listening() const { return port_ > 0; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  const std::string page_;
  httplib::Server server_;
  int port_ = -1;
  std::thread serving_;
  mutable std::mutex mutex_;
  std::string received_;
};

TEST_F(DevServiceTest, TheConsolePageChangesNothingWhileItsDataStaysTheSame) {
  pair();
  OtherServer watcher(filled(kWatcher, {{"@CONSOLE@", service->console_url()}}));
  ASSERT_TRUE(watcher.listening());
  const auto document = testing_support::headless_document(
      dir.path() / "watcher", browser_env(dir.path()), watcher.origin(), std::chrono::seconds(15),
      {"--disable-web-security"});
  EXPECT_THAT(document, HasSubstr("changes: 0, log node kept: true"));
}

// The console opened at its address in a frame, looked into (the browser runs without the
// same-origin rule): once it shows the computer, the frame's address, then the frame reloaded.
constexpr const char* kReloader = R"(<!doctype html>
<pre id="out">never shown</pre>
<iframe id="console" src="@CONSOLE@"></iframe>
<script>
const frame = document.getElementById("console");
let address = null;
frame.addEventListener("load", () => {
  const shown = setInterval(() => {
    const device = frame.contentDocument.getElementById("device");
    if (!device || !device.textContent.includes("Studio")) return;
    clearInterval(shown);
    if (address !== null) {
      document.getElementById("out").textContent =
          "address: " + address + ", after a reload: " + device.textContent;
      return;
    }
    address = frame.contentWindow.location.href;
    frame.contentWindow.location.reload();
  }, 100);
});
</script>
)";

// A page of another server on 127.0.0.1, in the browser that has the console open in a frame:
// it asks its own server for a path under /console, as any of its pages may, and tries the
// console's API with the key in its header.
constexpr const char* kOtherPage = R"(<!doctype html>
<pre id="out">never shown</pre>
<iframe id="console" src="@CONSOLE@"></iframe>
<script>
document.getElementById("console").addEventListener("load", () => setTimeout(async () => {
  await fetch("/console/probe", {credentials: "include"});
  let api;
  try {
    const answer = await fetch("@WEB@/console/api/devices",
                               {credentials: "include", headers: {"Velto-Console-Key": "@KEY@"}});
    api = "answered " + answer.status;
  } catch (e) {
    api = "refused";
  }
  document.getElementById("out").textContent = "probed; the console's API: " + api;
}, 2000));
</script>
)";

TEST_F(DevServiceTest, TheConsolesKeyStaysWithItsOwnOriginAndThePrintedAddressOpensIt) {
  pair();
  // Opened at the printed address, the console works, drops the key from its address and keeps
  // it for a reload.
  OtherServer frames(filled(kReloader, {{"@CONSOLE@", service->console_url()}}));
  ASSERT_TRUE(frames.listening());
  const auto reloaded = testing_support::headless_document(
      dir.path() / "reloader", browser_env(dir.path()), frames.origin(), std::chrono::seconds(15),
      {"--disable-web-security"});
  EXPECT_THAT(reloaded,
              HasSubstr("address: " + service->web_origin() + "/console, after a reload: Studio"));

  // Another server on another port of 127.0.0.1 receives nothing of the key with its own
  // requests, and its page cannot send the key's header to the console's API: the browser asks
  // first and is refused.
  OtherServer other(filled(kOtherPage, {{"@CONSOLE@", service->console_url()},
                                        {"@WEB@", service->web_origin()},
                                        {"@KEY@", service->console_key()}}));
  ASSERT_TRUE(other.listening());
  const auto document = testing_support::headless_document(
      dir.path() / "other", browser_env(dir.path()), other.origin(), std::chrono::seconds(10));
  EXPECT_THAT(document, HasSubstr("probed; the console's API: refused"));
  EXPECT_THAT(other.received(), HasSubstr("/console/probe\n"));
  EXPECT_THAT(other.received(), Not(HasSubstr(service->console_key())));
  EXPECT_THAT(service->log().lines(),
              testing::Contains(HasSubstr("OPTIONS /console/api/devices 403")));
}

TEST_F(DevServiceTest, TheWebAppsSignInOutlastsTheBrowsersSession) {
  const std::string verifier = random_token(64);
  const std::string code = sign_in(verifier);
  const auto profile = dir.path() / "browser";
  // The program hands the web sign-in over to the completion page, which exchanges it.
  testing_support::headless_document(
      profile, browser_env(dir.path()),
      service->web_origin() + "/native-auth/complete#code=" + code + "&verifier=" + verifier);
  ASSERT_THAT(service->log().lines(), testing::Contains(HasSubstr("POST /web/api/session 200")));

  // A new session of the same browser, as a later run of the program with its kept profile.
  const auto later = testing_support::headless_document(profile, browser_env(dir.path()),
                                                        service->web_origin() + "/agents");
  EXPECT_THAT(later, HasSubstr("signed in as Developer"));
  EXPECT_THAT(later, Not(HasSubstr("not signed in")));
  // That page was given no key: its console says so.
  EXPECT_THAT(later, HasSubstr("The console needs its key: open the address that scripts/run (or "
                               "velto-devservice) printed at this start (a new one at every "
                               "start)."));
}

}  // namespace
}  // namespace velto::devservice
