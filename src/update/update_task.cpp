#include "update/update_task.hpp"

#include <memory>

#include "config/app_context.hpp"
#include "update/updater.hpp"

namespace velto {

platform::Status register_updater(const AppHandle& app) {
  auto updater = update::SelfUpdater::from_settings(config::plugin_settings()["updater"]);
  if (!updater) return std::unexpected(updater.error());
  app.manage(std::make_shared<update::SelfUpdater>(std::move(*updater)));
  return {};
}

}  // namespace velto
