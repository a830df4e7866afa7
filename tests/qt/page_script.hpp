#pragma once
// Runs a script in the main window's page from a test's task and waits for its result.
#include <QVariant>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "qt/qt_framework.hpp"
#include "qt/qt_window.hpp"
#include "runtime/app_handle.hpp"

namespace velto::testing_support {

// A page script that records every call on the page's voice object in window.__calls.
inline constexpr const char* kVoiceRecorder = R"(window.__calls = [];
window.__veltoVoice = {
  listening: (...a) => __calls.push(['listening', ...a]),
  transcript: (...a) => __calls.push(['transcript', ...a]),
  error: (...a) => __calls.push(['error', ...a]),
  wake: (...a) => __calls.push(['wake', ...a]),
};
)";

// Evaluates the script in the page and answers its result as text ("" when none came).
inline std::string evaluate(const AppHandle& app, platform::qt::QtWindow& window,
                            const std::string& script) {
  auto answer = std::make_shared<std::promise<std::string>>();
  auto result = answer->get_future();
  auto& qt = dynamic_cast<platform::qt::QtFramework&>(app.framework());
  const auto posted = qt.call_on_main([&]() -> platform::Status {
    window.view()->page()->runJavaScript(
        QString::fromStdString(script),
        [answer](const QVariant& value) { answer->set_value(value.toString().toStdString()); });
    return {};
  });
  if (!posted || result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return "";
  return result.get();
}

}  // namespace velto::testing_support
