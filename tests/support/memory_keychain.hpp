#pragma once
// A keychain in memory whose writes can be made to fail, for the tests that must see the
// keychain fail; every other test uses the Secret Service.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/keychain.hpp"

namespace velto::testing_support {

class MemoryKeychain final : public platform::keychain::Store {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                              std::string_view account) override {
    std::lock_guard lock(mutex_);
    auto it = items_.find({std::string(service), std::string(account)});
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  platform::keychain::Status save(std::string_view service, std::string_view account,
                                  std::string_view secret) override {
    if (fail_saves) return std::unexpected("the keychain is locked");
    std::lock_guard lock(mutex_);
    items_[{std::string(service), std::string(account)}] = secret;
    return {};
  }
  platform::keychain::Status remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    items_.erase({std::string(service), std::string(account)});
    return {};
  }

  std::atomic<bool> fail_saves{false};

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
};

// Serves the keychain from `store` while it lives.
class KeychainStoreGuard {
 public:
  explicit KeychainStoreGuard(std::shared_ptr<platform::keychain::Store> store)
      : previous_(platform::keychain::set_store(std::move(store))) {}
  ~KeychainStoreGuard() { platform::keychain::set_store(previous_); }
  KeychainStoreGuard(const KeychainStoreGuard&) = delete;
  KeychainStoreGuard& operator=(const KeychainStoreGuard&) = delete;

 private:
  std::shared_ptr<platform::keychain::Store> previous_;
};

}  // namespace velto::testing_support
