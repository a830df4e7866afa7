// The keychain on the Secret Service, through libsecret. Items carry the attributes "service"
// and "account"; they are matched on those two alone, whatever schema created them.
#include "platform/keychain.hpp"

#include <libsecret/secret.h>

#include <mutex>

namespace platform::keychain {
namespace {

const SecretSchema* schema() {
  static const SecretSchema generic_password = {"velto.GenericPassword",
                                                SECRET_SCHEMA_DONT_MATCH_NAME,
                                                {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                                0,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr};
  return &generic_password;
}

struct ErrorSlot {
  ~ErrorSlot() { g_clear_error(&error); }
  std::string text() const { return error ? error->message : "the keychain failed"; }
  GError* error = nullptr;
};

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct UnrefTable {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct FreeItems {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
struct UnrefValue {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

using ItemList = std::unique_ptr<GList, FreeItems>;

// Every item that carries the service and the account, whatever its schema. Locked items are
// unlocked first (the Secret Service may ask the user); one that stays locked is listed all the
// same.
[[nodiscard]] std::expected<ItemList, std::string> find_items(const std::string& service,
                                                              const std::string& account) {
  ErrorSlot failure;
  const std::unique_ptr<SecretService, UnrefObject> secrets(
      secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &failure.error));
  if (!secrets) return std::unexpected(failure.text());
  const std::unique_ptr<GHashTable, UnrefTable> attributes(
      g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.c_str()));
  ItemList items(secret_service_search_sync(
      secrets.get(), schema(), attributes.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
      &failure.error));
  if (failure.error) return std::unexpected(failure.text());
  return items;
}

// Deletes each item found, one by one; the first failure's text. (The library's clear call is
// not used: when one of its deletions fails, it completes its operation twice.)
[[nodiscard]] Status delete_items(const std::string& service, const std::string& account) {
  auto items = find_items(service, account);
  if (!items) return std::unexpected(items.error());
  Status deleted;
  for (GList* item = items->get(); item != nullptr; item = item->next) {
    ErrorSlot failure;
    if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &failure.error) && deleted)
      deleted = std::unexpected(failure.text());
  }
  return deleted;
}

// The Secret Service's own store.
class SecretServiceStore final : public Store {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                              std::string_view account) override {
    const std::string s(service), a(account);
    ErrorSlot failure;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &failure.error, "service",
                                                s.c_str(), "account", a.c_str(), nullptr);
    if (failure.error) return std::unexpected(failure.text());
    if (secret == nullptr) return std::nullopt;
    std::string text(secret);
    secret_password_free(secret);
    return text;
  }

  Status save(std::string_view service, std::string_view account,
              std::string_view secret) override {
    const std::string s(service), a(account), value(secret);
    auto items = find_items(s, a);
    if (!items) return std::unexpected(items.error());

    ErrorSlot failure;
    if (!*items) {
      const std::string label = s + " " + a;
      if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                      value.c_str(), nullptr, &failure.error, "service", s.c_str(),
                                      "account", a.c_str(), nullptr)) {
        return std::unexpected(failure.text());
      }
      return {};
    }
    // The first item takes the new secret; any further one for the same token goes.
    const GList* first = items->get();
    const std::unique_ptr<SecretValue, UnrefValue> new_value(
        secret_value_new(value.c_str(), -1, "text/plain"));
    if (!secret_item_set_secret_sync(SECRET_ITEM(first->data), new_value.get(), nullptr,
                                     &failure.error)) {
      return std::unexpected(failure.text());
    }
    for (const GList* extra = first->next; extra != nullptr; extra = extra->next) {
      ErrorSlot ignored;
      secret_item_delete_sync(SECRET_ITEM(extra->data), nullptr, &ignored.error);
    }
    return {};
  }

  Status remove(std::string_view service, std::string_view account) override {
    const std::string s(service), a(account);
    const Status deleted = delete_items(s, a);
    if (deleted) return {};
    // A removal beside this one (a disconnect while the poll loop unpairs) may delete an item
    // first, which this one then fails to find or delete: what counts is that none is left.
    const auto left = find_items(s, a);
    if (left && !*left) return {};
    return deleted;
  }
};

std::mutex store_mutex;
std::shared_ptr<Store> installed;

std::shared_ptr<Store> current() {
  static const std::shared_ptr<Store> system = std::make_shared<SecretServiceStore>();
  std::lock_guard lock(store_mutex);
  return installed ? installed : system;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                            std::string_view account) {
  return current()->read(service, account);
}

Status save(std::string_view service, std::string_view account, std::string_view secret) {
  return current()->save(service, account, secret);
}

Status remove(std::string_view service, std::string_view account) {
  return current()->remove(service, account);
}

std::shared_ptr<Store> set_store(std::shared_ptr<Store> store) {
  std::lock_guard lock(store_mutex);
  std::swap(installed, store);
  return store;
}

}  // namespace platform::keychain
