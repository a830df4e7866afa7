// The setup step: run once on the main thread when the event loop is ready. Each step is one
// line of the list below, in the order they must run; a fatal step's error ends the program.
#include "shell/setup.hpp"

#include "computer/approvals.hpp"
#include "device/pairing_store.hpp"
#include "shell/app_events.hpp"
#include "shell/hot_keys.hpp"
#include "shell/login.hpp"
#include "shell/main_window.hpp"
#include "shell/tray.hpp"
#include "update/update_task.hpp"
#include "util/url.hpp"
#include "voice/voice.hpp"

namespace velto {
namespace {

using Step = platform::Status (*)(const AppHandle&);

// Adapts a step that cannot fail.
template <auto F>
[[nodiscard]] platform::Status infallible(const AppHandle& app) {
  F(app);
  return {};
}

[[nodiscard]] platform::Status subscribe_deep_links(const AppHandle& app) {
  app.framework().on_open_urls(
      [app](const std::string& payload) { on_deep_link_notice(app, payload); });
  return {};
}

[[nodiscard]] platform::Status handle_launch_urls(const AppHandle& app) {
  auto urls = app.framework().launch_urls();
  if (!urls) return std::unexpected(urls.error());
  for (const auto& text : *urls)
    if (auto url = util::parse_url(text)) handle_deep_link(app, *url);
  return {};
}

// The steps in their order.
constexpr Step kSetupSteps[] = {
    infallible<register_updater>,
    build_main_window,
    build_tray,
    register_hot_keys,
    infallible<computer::load_approvals>,
    infallible<device::restore>,
    infallible<voice::restore>,
    subscribe_deep_links,
    handle_launch_urls,
    infallible<check_for_update>,
};

}  // namespace

platform::Status setup(const AppHandle& app) {
  for (const Step step : kSetupSteps)
    if (auto done = step(app); !done) return done;
  return {};
}

}  // namespace velto
