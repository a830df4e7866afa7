#include "runtime/app_handle.hpp"

namespace velto {

AppHandle::AppHandle(std::shared_ptr<platform::Framework> framework)
    : core_(std::make_shared<Core>()) {
  core_->framework = std::move(framework);
}

AppHandle::Weak AppHandle::weak() const {
  Weak weak;
  weak.core_ = core_;
  return weak;
}

std::optional<AppHandle> AppHandle::Weak::lock() const {
  auto core = core_.lock();
  if (!core) return std::nullopt;
  return AppHandle(std::move(core));
}

std::vector<std::type_index> AppHandle::state_order() const {
  std::lock_guard lock(core_->mutex);
  return core_->order;
}

std::shared_ptr<platform::Window> AppHandle::window(std::string_view label) const {
  return core_->framework->window(label);
}

std::shared_ptr<platform::Tray> AppHandle::tray(std::string_view id) const {
  return core_->framework->tray(id);
}

bool AppHandle::run_on_main(std::function<void()> job) const {
  return core_->framework->post(std::move(job));
}

platform::DialogAnswer AppHandle::show_dialog_blocking(const platform::MessageDialog& d) const {
  return core_->framework->show_dialog_blocking(d);
}

void AppHandle::show_dialog(const platform::MessageDialog& d,
                            std::function<void(platform::DialogAnswer)> done) const {
  core_->framework->show_dialog(d, std::move(done));
}

std::expected<std::filesystem::path, std::string> AppHandle::app_data_dir() const {
  return core_->framework->app_data_dir();
}

std::optional<std::filesystem::path> AppHandle::app_data_file(std::string_view name) const {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / name;
}

void AppHandle::open_url(const std::string& url, std::function<void(platform::Status)> done) const {
  core_->framework->open_url(url, std::move(done));
}

void AppHandle::exit(int status) const {
  core_->framework->exit(status);
}

}  // namespace velto
