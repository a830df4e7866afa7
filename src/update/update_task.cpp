#include "update/update_task.hpp"

#include <memory>

#include "config/app_context.hpp"
#include "runtime/runtime.hpp"
#include "update/updater.hpp"
#include "util/log_line.hpp"

namespace velto {

void register_updater(const AppHandle& app) {
  app.manage(std::make_shared<update::SelfUpdater>(
      update::SelfUpdater::from_settings(config::plugin_settings()["updater"])));
}

void check_for_update(const AppHandle& app) {
  runtime::spawn([app] {
    update::run_update_task([&app]() -> std::expected<update::Updater, std::string> {
      const auto self_updater = app.try_state<update::SelfUpdater>();
      if (!self_updater) return std::unexpected("the self-updater is not registered");
      return self_updater->updater();
    });
  });
}

namespace update {

void run_update_task(const std::function<std::expected<Updater, std::string>()>& obtain) {
  const auto fail = [](const std::string& error) { util::log_line("update", error); };
  const auto updater = obtain();
  if (!updater) return fail(updater.error());
  const auto update = updater->check();
  if (!update) return fail(update.error());
  if (!*update) return;
  const auto installed =
      (*update)->download_and_install([](std::uint64_t, std::optional<std::uint64_t>) {}, [] {});
  if (!installed) return fail(installed.error());
  util::log_line("update", (*update)->version() + " terpasang");
}

}  // namespace update
}  // namespace velto
