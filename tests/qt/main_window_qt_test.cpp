// The main window on the real web view: the web app's page is served by the test over HTTPS on
// 127.0.0.1, reached under the web app's own host name (and, as another origin, under
// 127.0.0.1 itself). It runs on a private X server, where Qt hands URLs to the desktop's opener
// (the offscreen platform opens none); the test's opener records them.
#include <httplib.h>

#include <gtest/gtest.h>

#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "config/build_settings.hpp"
#include "page_script.hpp"
#include "platform/clock.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/main_window.hpp"
#include "shell/navigation.hpp"
#include "support/file_text.hpp"
#include "tls_peer.hpp"
#include "util/url.hpp"
#include "voice/voice.hpp"
#include "x_display.hpp"
#include "x_probe.hpp"

namespace velto {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The page of the web app: a link to the sign-in bridge path, followed as soon as it loads.
constexpr const char* kAgentsPage = R"(<!doctype html><html><body>
<a id="go" href="/native-auth/start?from=menu">Sign in</a>
<script>window.addEventListener('load', () => document.getElementById('go').click());</script>
</body></html>)";

struct Seen {
  std::mutex mutex;
  std::vector<std::string> user_agents;
  std::vector<std::string> paths;
};

using testing_support::evaluate;
using testing_support::read_file;

// Polls until the condition holds or the time is up.
bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Whether the X server shows the window as far as Qt has heard: true once the answer to its
// mapping has been handled, false once the answer to its unmapping has.
bool exposed(const AppHandle& app, platform::qt::QtWindow& window) {
  bool shown = false;
  auto& qt = dynamic_cast<platform::qt::QtFramework&>(app.framework());
  (void)qt.call_on_main([&]() -> platform::Status {
    shown = window.view()->windowHandle()->isExposed();
    return {};
  });
  return shown;
}

// The web app's page served over HTTPS, and a default browser that records what it is asked to
// open.
class MainWindowQt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(testing_support::write_self_signed(host, home.root() / "cert.pem",
                                                   home.root() / "key.pem"));
    const auto bin = home.root() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_file.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
    unsetenv("BROWSER");
    unsetenv("XDG_CURRENT_DESKTOP");

    server = std::make_unique<httplib::SSLServer>((home.root() / "cert.pem").c_str(),
                                                  (home.root() / "key.pem").c_str());
    ASSERT_TRUE(server->is_valid());
    server->set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard lock(seen.mutex);
      seen.paths.push_back(req.path);
      seen.user_agents.push_back(req.get_header_value("User-Agent"));
    });
    port = server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // The web app's host and the Google sign-in host resolve to the test server; its
    // certificate is the test's own.
    const auto here = " 127.0.0.1:" + std::to_string(port);
    testing_support::add_chromium_flags("--host-resolver-rules=\"MAP " + host + here + ", MAP " +
                                        std::string(kGoogleSignInHost) + here +
                                        "\" --ignore-certificate-errors");
  }

  // Serves until the test ends; call after adding the routes.
  void serve() {
    serving = std::thread([this] { server->listen_after_bind(); });
  }

  void TearDown() override {
    if (server) server->stop();
    if (serving.joinable()) serving.join();
  }

  // The origin of the same server under another name: a site other than the web app's.
  std::string other_origin() const { return "https://127.0.0.1:" + std::to_string(port); }

  std::vector<std::string> opened() const { return testing_support::lines_of(opened_file); }

  std::size_t requests_of(std::string_view path) {
    std::lock_guard lock(seen.mutex);
    return static_cast<std::size_t>(std::count(seen.paths.begin(), seen.paths.end(), path));
  }

  testing_support::PrivateHome home;
  testing_support::PrivateDisplay display;
  const std::string host = *util::parse_url(config::kWebOrigin)->host;
  const fs::path opened_file = home.root() / "opened.txt";
  std::unique_ptr<httplib::SSLServer> server;
  int port = 0;
  std::thread serving;
  Seen seen;
};

TEST_F(MainWindowQt, SendsTheUserAgentRefusesAndActsOnBridgeLinksAndComesBack) {
  server->Get("/agents", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kAgentsPage, "text/html");
  });
  serve();

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    runtime::spawn([&, app] {
      EXPECT_TRUE(eventually([&] { return !read_file(opened_file).empty(); }))
          << "the sign-in never reached the browser";
      const auto window = app.window("main");
      ASSERT_TRUE(window);
      auto* qt_window = dynamic_cast<platform::qt::QtWindow*>(window.get());
      ASSERT_TRUE(qt_window);

      // The close button only hides the window; show_main brings it back.
      app.run_on_main([qt_window] { qt_window->view()->close(); });
      EXPECT_TRUE(
          eventually([&] { return !window->is_visible() && !exposed(app, *qt_window); }, 10s));
      EXPECT_EQ(app.window("main"), window);
      // Minimised, as the user would leave it: show_main comes only after the X server's answers
      // to the minimising have been handled. Without a window manager, Qt takes a late answer
      // (the window's _NET_WM_STATE changing) as "minimised" again, and nothing ever clears that.
      app.run_on_main([qt_window] { qt_window->view()->showMinimized(); });
      EXPECT_TRUE(eventually([&] { return exposed(app, *qt_window); }, 10s));
      EXPECT_TRUE(window->is_minimized());
      app.run_on_main([app] { show_main(app); });
      EXPECT_TRUE(eventually([&] { return window->is_visible() && !window->is_minimized(); }, 10s))
          << "visible " << window->is_visible() << ", minimised " << window->is_minimized();
      app.exit(0);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  EXPECT_EQ(status, 0);

  std::lock_guard lock(seen.mutex);
  ASSERT_FALSE(seen.paths.empty());
  EXPECT_EQ(seen.paths.front(), "/agents");
  EXPECT_EQ(seen.user_agents.front(),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
            "Gecko) Version/18.0 Safari/605.1.15 VeltoApp/desktop");
  // The bridge path never loaded: the navigation was refused, and the sign-in went to the
  // browser instead.
  for (const auto& path : seen.paths) EXPECT_NE(path, "/native-auth/start");
  const auto opened = read_file(opened_file);
  EXPECT_TRUE(opened.starts_with(std::string(config::kWebOrigin) +
                                 "/native-auth?client=desktop&challenge="))
      << opened;
  EXPECT_EQ(std::count(opened.begin(), opened.end(), '\n'), 1);
}

// The web app's page: records the calls on its voice object and holds frames. The two at the top
// left, a sandboxed srcdoc frame and one of another site, each show the links in LINKS, one
// below the other, 100 pixels high and 300 wide, and count the user's clicks on each link of
// each frame in window.__clicks, by "<frame> <link's address>" (frame: sandboxed or other).
// Below them, each [kind, target] of NAVIGATED is a frame that navigates itself to its target as
// it loads.
const std::string kFramedPage =
    std::string("<!doctype html><html><body style=\"margin:0\"><script>\n") +
    testing_support::kVoiceRecorder + R"(window.__clicks = {};
addEventListener('message', (event) => {
  const frame = event.source === sandboxed.contentWindow ? 'sandboxed'
      : event.source === other.contentWindow ? 'other' : 'unknown';
  const key = frame + ' ' + event.data;
  window.__clicks[key] = (window.__clicks[key] || 0) + 1;
});
const add = (frame, style) => {
  frame.style = 'border:0;position:absolute;' + style;
  document.body.append(frame);
};
const sandboxed = document.createElement('iframe');
sandboxed.sandbox = 'allow-scripts allow-popups';
sandboxed.srcdoc = '<body style="margin:0">' + LINKS + '</body>';
add(sandboxed, 'left:0;top:0;width:300px;height:200px');
const other = document.createElement('iframe');
other.src = OTHER + '/links';
add(other, 'left:300px;top:0;width:300px;height:200px');
NAVIGATED.forEach(([kind, target], i) => {
  const go = '<script>location.href = ' + JSON.stringify(target) + '</scr' + 'ipt>';
  const frame = document.createElement('iframe');
  if (kind === 'srcdoc') {
    frame.sandbox = 'allow-scripts';
    frame.srcdoc = go;
  } else if (kind === 'data') {
    frame.src = 'data:text/html,' + encodeURIComponent(go);
  } else {
    frame.src = OTHER + '/frame?to=' + encodeURIComponent(target);
  }
  add(frame, 'left:' + (i % 6) * 100 + 'px;top:' + (200 + Math.floor(i / 6) * 100) + 'px;' +
             'width:100px;height:100px');
});
</script></body></html>)";

// A frame's script that tells the page of each click on one of its links, by the link's address.
constexpr const char* kClickReporter = R"(<script>
document.querySelectorAll('a').forEach((a) =>
    a.addEventListener('click', () => parent.postMessage(a.getAttribute('href'), '*')));
</script>)";

// The text as a JavaScript string literal that may stand inside an HTML script element.
std::string script_literal(const std::string& text) {
  std::string literal = nlohmann::json(text).dump();
  for (auto at = literal.find("</"); at != std::string::npos; at = literal.find("</", at))
    literal.insert(at + 1, "\\");
  return literal;
}

// The text with each `name` in it replaced by `value`.
std::string replaced(std::string text, const std::string& name, const std::string& value) {
  for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

TEST_F(MainWindowQt, FramesInThePageStartNoSignInDictationOrBrowser) {
  const std::string origin(config::kWebOrigin);
  // Where the frames navigate by themselves: the bridge's sign-in and dictation paths, a
  // provider's sign-in page and a page of another site.
  const std::vector<std::string> targets{
      origin + "/native-auth/start", origin + "/native-voice/listen?lang=en-US",
      "https://" + std::string(kGoogleSignInHost) + "/o/oauth2/auth", other_origin() + "/outside"};
  nlohmann::json navigated = nlohmann::json::array();
  for (const auto& target : targets)
    for (const auto& kind : {std::string("srcdoc"), std::string("data"), std::string("other")})
      navigated.push_back({kind, target});
  // Where the user's clicks in a frame lead: schemes the web engine hands to the desktop.
  const std::vector<std::string> link_targets{"mailto:someone@example.com",
                                              "velto://auth/callback?code=c&state=s"};
  std::string links;
  for (const auto& to : link_targets)
    links += R"(<a href=")" + to + R"(" style="display:block;height:100px">link</a>)";
  links += kClickReporter;
  std::string page = replaced(kFramedPage, "NAVIGATED", navigated.dump());
  page = replaced(page, "LINKS", script_literal(links));
  page = replaced(page, "OTHER", nlohmann::json(other_origin()).dump());
  server->Get("/agents", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  server->Get("/links", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><body style=\"margin:0\">" + links, "text/html");
  });
  server->Get("/frame", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("<!doctype html><script>location.href = " +
                        nlohmann::json(req.get_param_value("to")).dump() + "</script>",
                    "text/html");
  });
  serve();

  std::vector<std::string> opened_by_frames;
  std::string calls_by_frames, calls_after;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    runtime::spawn([&, app] {
      auto* window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
      ASSERT_TRUE(window);
      // The frames of the other site load, and each frame follows its web target.
      EXPECT_TRUE(eventually(
          [&] {
            return requests_of("/links") == 1 && requests_of("/frame") == targets.size() &&
                   requests_of("/native-auth/start") == 3 &&
                   requests_of("/native-voice/listen") == 3 && requests_of("/o/oauth2/auth") == 3 &&
                   requests_of("/outside") == 3;
          },
          20s));
      // The user clicks each link of the two frames at the top left, again while that link has
      // not heard it: a frame takes input only some time after it has loaded. Each link counts
      // its own clicks, so a click that comes late is never taken for the next link's.
      testing_support::XProbe probe(display.name());
      const auto clicks = [&](const std::string& key) {
        return std::atoi(
            evaluate(app, *window, "String(__clicks[" + nlohmann::json(key).dump() + "] || 0)")
                .c_str());
      };
      for (const auto& [x, frame] : {std::pair{150, "sandboxed"}, std::pair{450, "other"}}) {
        for (std::size_t i = 0; i < link_targets.size(); ++i) {
          const int y = 50 + 100 * static_cast<int>(i);
          const std::string key = std::string(frame) + " " + link_targets[i];
          for (int tries = 0; tries < 10 && clicks(key) == 0; ++tries) {
            probe.click(x, y);
            (void)eventually([&] { return clicks(key) > 0; }, 2s);
          }
          EXPECT_GT(clicks(key), 0) << "the link at " << x << "," << y << " never took a click";
        }
      }
      std::this_thread::sleep_for(2s);
      opened_by_frames = opened();
      calls_by_frames = evaluate(app, *window, "JSON.stringify(window.__calls)");

      // The page's own bridge paths and outside link still work.
      for (const auto& to : {origin + "/native-voice/listen", origin + "/native-auth/start",
                             other_origin() + "/page"})
        (void)evaluate(app, *window, "location.href = " + nlohmann::json(to).dump());
      EXPECT_TRUE(eventually([&] { return opened().size() >= 2; }, 10s));
      calls_after = evaluate(app, *window, "JSON.stringify(window.__calls)");
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);

  EXPECT_EQ(opened_by_frames, std::vector<std::string>{});
  EXPECT_EQ(calls_by_frames, "[]");
  // The two openers run at the same time: either may write first.
  auto opened_now = opened();
  std::sort(opened_now.begin(), opened_now.end());
  ASSERT_EQ(opened_now.size(), 2u);
  EXPECT_EQ(opened_now[0], other_origin() + "/page");
  EXPECT_TRUE(opened_now[1].starts_with(origin + "/native-auth?client=desktop&challenge="))
      << opened_now[1];
  // Dictation started once, from the page, and found no recognizer.
  EXPECT_EQ(calls_after, R"([["error","unsupported"]])");
}

// A frame of another site that, on the user's click, makes a page of its own as a blob and sends
// the whole window there. That page would hear the voice events and open links in the browser.
constexpr const char* kBlobMaker = R"(<!doctype html><body style="margin:0;height:200px"><script>
document.addEventListener('click', () => {
  navigator.sendBeacon('/clicked');
  const page = '<script>window.__calls = []; window.__veltoVoice = {transcript: ' +
      '(...a) => __calls.push(["foreign", ...a])};</scr' + 'ipt>';
  top.location = URL.createObjectURL(new Blob([page], {type: 'text/html'}));
});
</script></body>)";

TEST_F(MainWindowQt, AFrameOfAnotherSiteCannotPutItsOwnPageInTheWindow) {
  const std::string origin(config::kWebOrigin);
  const std::string page =
      std::string("<!doctype html><html><body style=\"margin:0\"><script>\n") +
      testing_support::kVoiceRecorder + "</script><iframe src=\"" + other_origin() +
      "/blob\" style=\"border:0;position:absolute;left:0;top:0;width:300px;height:200px\">" +
      "</iframe></body></html>";
  server->Get("/agents", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  server->Get("/blob", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kBlobMaker, "text/html");
  });
  serve();

  std::string shown, calls;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    runtime::spawn([&, app] {
      auto* window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
      ASSERT_TRUE(window);
      EXPECT_TRUE(eventually([&] { return requests_of("/blob") == 1; }, 20s));
      testing_support::XProbe probe(display.name());
      for (int tries = 0; tries < 10 && requests_of("/clicked") == 0; ++tries) {
        probe.click(150, 100);
        (void)eventually([&] { return requests_of("/clicked") > 0; }, 2s);
      }
      EXPECT_GT(requests_of("/clicked"), 0u) << "the frame never took the click";
      std::this_thread::sleep_for(2s);
      shown = evaluate(app, *window, "location.href");
      voice::emit_transcript(app, "private words", true);
      calls = evaluate(app, *window, "JSON.stringify(window.__calls)");
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);

  EXPECT_EQ(shown, origin + "/agents");
  EXPECT_EQ(calls, R"([["transcript","private words",true]])");
  EXPECT_TRUE(opened().empty());
}

// A frame of another site that navigates the whole window to the sign-in path each time the page
// asks it to, which the web engine allows without a click. It tells the page once it listens.
constexpr const char* kSignInAsker = R"(<!doctype html><script>
addEventListener('message', () => { top.location = TARGET; });
parent.postMessage('listening', '*');
</script>)";

// The clock of the sign-in's pace, standing still for the whole test, so that every sign-in asked
// for falls within the pace of the first, however slowly the machine runs. It counts the times it
// is read: in this test only the pace reads it, once for each sign-in asked for.
class StillClock {
 public:
  StillClock() {
    auto source = platform::clock::system_source();
    source.now = [reads = reads_, at = platform::clock::now()] {
      ++*reads;
      return at;
    };
    previous_ = platform::clock::set_source(std::move(source));
  }
  ~StillClock() { platform::clock::set_source(std::move(previous_)); }
  StillClock(const StillClock&) = delete;
  StillClock& operator=(const StillClock&) = delete;

  int reads() const { return *reads_; }

 private:
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
  platform::clock::Source previous_;
};

// Whether a child of this process named `name` still runs or waits to be reaped.
bool child_running(std::string_view name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (name) state ppid ...": the name may hold blanks and brackets of its own. A process
    // gone meanwhile reads as nothing.
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) == name) return true;
  }
  return false;
}

TEST_F(MainWindowQt, AFrameThatKeepsAskingForASignInOpensTheBrowserOnce) {
  constexpr int kAsks = 10;
  const std::string origin(config::kWebOrigin);
  const std::string page =
      "<!doctype html><html><body><script>addEventListener('message', (event) => {"
      "  if (event.data === 'listening') window.__asker = true; });</script>"
      "<iframe src=\"" +
      other_origin() + "/asker\"></iframe></body></html>";
  const std::string asker =
      replaced(kSignInAsker, "TARGET", nlohmann::json(origin + "/native-auth/start").dump());
  server->Get("/agents", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  server->Get("/asker", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(asker, "text/html");
  });
  serve();
  const StillClock clock;

  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    runtime::spawn([&, app] {
      auto* window = dynamic_cast<platform::qt::QtWindow*>(app.window("main").get());
      ASSERT_TRUE(window);
      const bool listening =
          eventually([&] { return evaluate(app, *window, "String(!!window.__asker)") == "true"; });
      EXPECT_TRUE(listening) << "the frame never listened";
      // One sign-in at a time, each asked for once and waited for until it reaches the pace.
      for (int ask = 1; listening && ask <= kAsks; ++ask) {
        (void)evaluate(app, *window, "frames[0].postMessage('ask', '*')");
        EXPECT_TRUE(eventually([&] { return clock.reads() >= ask; }))
            << "sign-in " << ask << " never came";
      }
      // Each browser is started as its sign-in is begun: once the main thread has finished the
      // last one, every browser opened has started, and each has written once it has ended.
      auto& qt = dynamic_cast<platform::qt::QtFramework&>(app.framework());
      (void)qt.call_on_main([]() -> platform::Status { return {}; });
      EXPECT_TRUE(eventually([&] { return !opened().empty() && !child_running("xdg-open"); }));
      app.exit(0);
    });
  };
  EXPECT_EQ(run_app(platform::make_qt_framework(), options), 0);

  EXPECT_EQ(clock.reads(), kAsks);
  const auto opened_now = opened();
  ASSERT_EQ(opened_now.size(), 1u);
  EXPECT_TRUE(opened_now[0].starts_with(origin + "/native-auth?client=desktop&challenge="))
      << opened_now[0];
  EXPECT_EQ(requests_of("/native-auth/start"), 0u);
}

}  // namespace
}  // namespace velto
