#pragma once
// The keychain: generic-password items, each one found by its service and account alone, with
// a text secret. Saving replaces the secret of any item that carries the service and the
// account (whatever else it carries) instead of adding a second one, so a store never holds two
// items for one service and account. On this machine the store is the Secret Service.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::keychain {

using Status = std::expected<void, std::string>;

// The secret of the item; none when there is no such item. The error is the store's text.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                          std::string_view account);
// Replaces the secret of the item, or adds the item when there is none.
[[nodiscard]] Status save(std::string_view service, std::string_view account,
                          std::string_view secret);
// Deletes the item; an item that does not exist (or that a removal beside this one deleted
// first) is no failure.
[[nodiscard]] Status remove(std::string_view service, std::string_view account);

// What serves the three calls above.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                      std::string_view account) = 0;
  virtual Status save(std::string_view service, std::string_view account,
                      std::string_view secret) = 0;
  virtual Status remove(std::string_view service, std::string_view account) = 0;
};

// Serves the calls from `store` instead of the system's keychain (a test that must make the
// keychain fail); none puts the system's back. Returns the store that served before (none for
// the system's).
std::shared_ptr<Store> set_store(std::shared_ptr<Store> store);

}  // namespace platform::keychain
