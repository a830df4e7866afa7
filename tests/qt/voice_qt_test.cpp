// Voice events on the real web view: a page of the web app that defines window.__veltoVoice
// hears the calls of a wake phrase, a dictation and a failed start, in order, as the sim desktop's
// recognizer plays its script; a page without the object takes the same calls without an error,
// and a page of another origin does not hear them.
#include <httplib.h>

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "config/build_settings.hpp"
#include "page_script.hpp"
#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "qt_env.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/main_window.hpp"
#include "sim/sim_desktop.hpp"
#include "tls_peer.hpp"
#include "util/base64.hpp"
#include "util/url.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::evaluate;

// The web app's page: records every call on its voice object.
const std::string kVoicePage = std::string("<!doctype html><html><body><script>\n") +
                               testing_support::kVoiceRecorder + "</script></body></html>";
constexpr const char* kPlainPage = "<!doctype html><html><body>plain</body></html>";

// Messages of the page's console (Qt's "js" logging category).
struct Console {
  std::mutex mutex;
  std::vector<std::string> lines;
};
Console console;

void on_qt_message(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (context.category && std::string_view(context.category) == "js") {
    std::lock_guard lock(console.mutex);
    console.lines.push_back(message.toStdString());
  }
}

std::vector<std::string> console_lines() {
  std::lock_guard lock(console.mutex);
  return console.lines;
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

TEST(VoiceQt, ThePageHearsWakeDictationAndErrorsInOrder) {
  testing_support::PrivateHome home;
  const std::string host = *util::parse_url(config::kWebOrigin)->host;
  ASSERT_TRUE(
      testing_support::write_self_signed(host, home.root() / "cert.pem", home.root() / "key.pem"));
  httplib::SSLServer server((home.root() / "cert.pem").c_str(), (home.root() / "key.pem").c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/agents", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kVoicePage, "text/html");
  });
  server.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPlainPage, "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  testing_support::add_chromium_flags("--host-resolver-rules=\"MAP " + host + " 127.0.0.1:" +
                                      std::to_string(port) + "\" --ignore-certificate-errors");
  qInstallMessageHandler(on_qt_message);

  // Wake listening hears the phrase; dictation then hears a partial and a final transcript.
  ASSERT_TRUE(platform::sim::load_scene_text(R"({"speech": {
      "recognizers": {"en-US": {}},
      "sessions": [
        [{"at": 0.3, "text": "Hey Velto"}],
        [{"at": 0.3, "text": "say \"hi\" \\ now\nok"},
         {"at": 0.6, "text": "done", "final": true}]]}})"));

  json heard;
  std::vector<std::string> errors_before, errors_after;
  std::string foreign_calls;
  RunOptions options;
  options.after_setup = [&](const AppHandle& app) {
    // The program keeps the page's console off the terminal; this test reads it.
    QLoggingCategory::setFilterRules(QStringLiteral("js=true"));
    runtime::spawn([&, app] {
      auto window = app.window("main");
      auto* qt_window = dynamic_cast<platform::qt::QtWindow*>(window.get());
      ASSERT_TRUE(qt_window);
      const auto calls = [&] {
        return json::parse(evaluate(app, *qt_window, "JSON.stringify(window.__calls)"), nullptr,
                           false);
      };
      EXPECT_TRUE(eventually([&] { return calls() == json::array(); })) << "the page never loaded";

      voice::set_wake(app, true);
      EXPECT_TRUE(eventually([&] { return calls().size() == 5; })) << calls();
      voice::start(app, "xx");
      EXPECT_TRUE(eventually([&] { return calls().size() == 6; })) << calls();
      voice::set_wake(app, false);
      heard = calls();

      // A page without the object: an unguarded call fails there, the guarded ones do not.
      (void)window->navigate(std::string(config::kWebOrigin) + "/plain");
      EXPECT_TRUE(eventually([&] {
        return evaluate(app, *qt_window, "document.body ? document.body.textContent : ''") ==
               "plain";
      }));
      (void)window->eval("window.__veltoVoice.listening(true)");
      EXPECT_TRUE(eventually([&] { return !console_lines().empty(); }, 10s));
      errors_before = console_lines();
      voice::set_listening(app, true);
      voice::emit_transcript(app, "hi", false);
      voice::emit_error(app, "mic");
      voice::emit(app, "wake()");
      EXPECT_EQ(evaluate(app, *qt_window, "'done'"), "done");
      std::this_thread::sleep_for(1s);
      errors_after = console_lines();

      // A document of another origin (a data: page, whose origin is opaque) that defines the
      // object hears nothing: the scripts check the origin where they run.
      (void)window->navigate("data:text/html;base64," +
                             util::base64_encode(std::string("<script>") +
                                                 testing_support::kVoiceRecorder + "</script>"));
      EXPECT_TRUE(eventually([&] {
        return evaluate(app, *qt_window, "location.protocol + typeof __calls") == "data:object";
      }));
      voice::set_listening(app, false);
      voice::emit_transcript(app, "private words", true);
      foreign_calls = evaluate(app, *qt_window, "JSON.stringify(window.__calls)");
      app.exit(0);
    });
  };
  const int status = run_app(platform::make_qt_framework(), options);
  qInstallMessageHandler(nullptr);
  server.stop();
  serving.join();
  EXPECT_EQ(status, 0);

  EXPECT_EQ(heard, json::parse(R"([["wake"], ["listening", true],
      ["transcript", "say \"hi\" \\ now\nok", false], ["transcript", "done", true],
      ["listening", false], ["error", "unsupported"]])"));
  ASSERT_EQ(errors_before.size(), 1u);
  EXPECT_NE(errors_before[0].find("Uncaught TypeError"), std::string::npos) << errors_before[0];
  EXPECT_EQ(errors_after, errors_before);
  EXPECT_EQ(foreign_calls, "[]");
}

}  // namespace
}  // namespace velto
