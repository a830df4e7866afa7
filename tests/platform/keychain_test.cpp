#include "platform/keychain.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::keychain {
namespace {

// Items of another program's schema that carry the same service and account, plus more.
const SecretSchema* foreign_schema() {
  static const SecretSchema schema = {"org.example.Other",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"extra", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// How many items carry the service and account, whatever their schema.
int items_for(const std::string& service, const std::string& account) {
  GError* error = nullptr;
  SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GList* items =
      secret_service_search_sync(secrets, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  const int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(secrets);
  return count;
}

class KeychainTest : public ::testing::Test {
 protected:
  void TearDown() override { (void)remove(service, "access_token"); }
  // A service of this process's own: tests run side by side in one Secret Service.
  const std::string service = "velto.keychain-test." + std::to_string(::getpid());
};

TEST_F(KeychainTest, SavesReplacesReadsAndRemovesOneItemPerServiceAndAccount) {
  EXPECT_EQ(read(service, "access_token").value(), std::nullopt);
  EXPECT_TRUE(remove(service, "access_token"));  // nothing there: no failure

  ASSERT_TRUE(save(service, "access_token", "first"));
  ASSERT_TRUE(save(service, "access_token", "second"));
  EXPECT_EQ(read(service, "access_token").value(), "second");
  EXPECT_EQ(read(service, "refresh_token").value(), std::nullopt);
  EXPECT_EQ(items_for(service, "access_token"), 1);

  ASSERT_TRUE(remove(service, "access_token"));
  EXPECT_EQ(read(service, "access_token").value(), std::nullopt);
  EXPECT_EQ(items_for(service, "access_token"), 0);
}

TEST_F(KeychainTest, ItemsWithMoreAttributesAreFoundAndBecomeOneWithTheNewSecret) {
  GError* error = nullptr;
  for (const char* extra : {"x", "y"}) {
    ASSERT_TRUE(secret_password_store_sync(foreign_schema(), SECRET_COLLECTION_DEFAULT, "other",
                                           "old", nullptr, &error, "service", service.c_str(),
                                           "account", "access_token", "extra", extra, nullptr));
  }
  EXPECT_EQ(items_for(service, "access_token"), 2);
  EXPECT_EQ(read(service, "access_token").value(), "old");

  ASSERT_TRUE(save(service, "access_token", "new"));
  EXPECT_EQ(items_for(service, "access_token"), 1);
  EXPECT_EQ(read(service, "access_token").value(), "new");
}

// The library warnings (GLib's criticals and warnings, from any domain) logged while it lives.
class LibraryWarnings {
 public:
  LibraryWarnings() : previous_(g_log_set_default_handler(&LibraryWarnings::log, this)) {}
  ~LibraryWarnings() { g_log_set_default_handler(previous_, nullptr); }
  LibraryWarnings(const LibraryWarnings&) = delete;
  LibraryWarnings& operator=(const LibraryWarnings&) = delete;

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  static void log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
    auto* warnings = static_cast<LibraryWarnings*>(self);
    std::lock_guard lock(warnings->mutex_);
    warnings->texts_.push_back(std::string(domain ? domain : "") + ": " + message);
  }

  GLogFunc previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// Two removals of one item at once, as a disconnect and the poll loop's own unpairing may meet:
// each succeeds, the item is gone, and the library has nothing to say on the terminal.
TEST_F(KeychainTest, RemovalsOfOneItemAtOnceEachSucceedWithoutALibraryWarning) {
  const LibraryWarnings warnings;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(save(service, "access_token", "secret"));
    std::latch start(2);
    Status other_removal;
    std::thread other([&] {
      start.arrive_and_wait();
      other_removal = remove(service, "access_token");
    });
    start.arrive_and_wait();
    const Status removal = remove(service, "access_token");
    other.join();
    EXPECT_TRUE(removal) << removal.error();
    EXPECT_TRUE(other_removal) << other_removal.error();
    EXPECT_EQ(items_for(service, "access_token"), 0);
  }
  EXPECT_EQ(warnings.texts(), std::vector<std::string>{});
}

// Each file of a folder with its size and modification time; empty when there is no folder.
std::map<std::string, std::string> files_in(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const auto when = entry.last_write_time(ec).time_since_epoch().count();
    files[entry.path().filename().string()] =
        std::to_string(entry.file_size(ec)) + "@" + std::to_string(when);
  }
  return files;
}

// The tests' Secret Service keeps its keyrings in a folder of the run's own: the user's own
// keyrings (a login keyring with another password) are never opened, so nothing prompts.
TEST_F(KeychainTest, TheTestsSecretServiceLeavesTheUsersOwnKeyringsAlone) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const auto users = std::filesystem::path(home) / ".local/share/keyrings";
  const auto before = files_in(users);

  ASSERT_TRUE(save(service, "access_token", "kept apart"));
  EXPECT_EQ(read(service, "access_token").value(), "kept apart");

  EXPECT_EQ(files_in(users), before);
  if (const char* own = std::getenv("VELTO_TEST_KEYRING_HOME"); own && *own) {
    EXPECT_FALSE(files_in(std::filesystem::path(own) / "data/keyrings").empty());
  }
}

}  // namespace
}  // namespace platform::keychain
