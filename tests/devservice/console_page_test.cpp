// The web app's page in Debian's chromium, headless: the console changes nothing on the page
// while its data stays the same, the page without the console's key says that it needs it, and
// the web app's sign-in outlasts the browser's session in the same profile, as it does in the
// program's window across runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST_F(DevServiceTest, TheConsolePageChangesNothingWhileItsDataStaysTheSame) {
  pair();
  httplib::Server watcher;
  std::string page = kWatcher;
  page.replace(page.find("@CONSOLE@"), 9, service->console_url());
  watcher.Get("/", [&page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  const int port = watcher.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { watcher.listen_after_bind(); });

  const auto document = testing_support::headless_document(
      dir.path() / "watcher", browser_env(dir.path()), "http://127.0.0.1:" + std::to_string(port),
      std::chrono::seconds(15), {"--disable-web-security"});
  watcher.stop();
  serving.join();
  EXPECT_THAT(document, HasSubstr("changes: 0, log node kept: true"));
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
  EXPECT_THAT(later, HasSubstr("The console needs the key from the address that velto-devservice "
                               "printed."));
}

}  // namespace
}  // namespace velto::devservice
