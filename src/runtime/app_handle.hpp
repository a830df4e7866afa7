#pragma once
// velto::AppHandle: the cheap, copyable handle to the running application through which every
// subsystem reaches the framework and the application-wide state objects.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/framework.hpp"

namespace velto {

class AppHandle {
  struct Core;

 public:
  explicit AppHandle(std::shared_ptr<platform::Framework> framework);

  // A reference that does not keep the application alive: for callbacks that the framework
  // itself stores (a window's navigation filter, a tray's menu handler), which would otherwise
  // own the framework that owns them.
  class Weak {
   public:
    // The handle, or none once every handle is gone.
    std::optional<AppHandle> lock() const;

   private:
    friend class AppHandle;
    std::weak_ptr<Core> core_;
  };
  Weak weak() const;

  // Registers an application-wide state object; false when one of that type exists.
  template <class T>
  bool manage(std::shared_ptr<T> object) const {
    std::lock_guard lock(core_->mutex);
    auto [it, inserted] = core_->states.try_emplace(typeid(T), std::move(object));
    if (inserted) core_->order.emplace_back(typeid(T));
    return inserted;
  }
  // The state object of that type; throws std::logic_error when none was registered
  // (a programming error: every type is registered at start-up).
  template <class T>
  T& state() const {
    auto p = try_state<T>();
    if (!p) throw std::logic_error("state object not registered");
    return *p;
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(core_->mutex);
    auto it = core_->states.find(typeid(T));
    if (it == core_->states.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }
  // Registration order of the state objects.
  std::vector<std::type_index> state_order() const;

  platform::Framework& framework() const { return *core_->framework; }

  std::shared_ptr<platform::Window> window(std::string_view label) const;
  std::shared_ptr<platform::Tray> tray(std::string_view id) const;
  // Posts a job to the main thread; false when the loop is gone.
  bool run_on_main(std::function<void()> job) const;
  [[nodiscard]] platform::DialogAnswer show_dialog_blocking(
      const platform::MessageDialog& dialog) const;
  void show_dialog(const platform::MessageDialog& dialog,
                   std::function<void(platform::DialogAnswer)> done) const;
  [[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir() const;
  // The file of that name directly in the application data folder; none when the folder cannot
  // be resolved.
  [[nodiscard]] std::optional<std::filesystem::path> app_data_file(std::string_view name) const;
  // Starts opening the URL in the default browser; `done` (may be empty) receives the outcome
  // later, from any thread.
  void open_url(const std::string& url, std::function<void(platform::Status)> done) const;
  void exit(int status) const;

 private:
  explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  struct Core {
    std::shared_ptr<platform::Framework> framework;
    std::mutex mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states;
    std::vector<std::type_index> order;
  };
  std::shared_ptr<Core> core_;
};

}  // namespace velto
