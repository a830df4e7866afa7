#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "device/pairing_store.hpp"
#include "device_fixture.hpp"
#include "support/memory_keychain.hpp"
#include "support/stored_file_cases.hpp"

namespace velto::device::testing {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

using PairingStoreTest = DeviceTest;

TEST_F(PairingStoreTest, ARestoredPairingIsCurrentAndStartsOnePollWithItsToken) {
  write_file(R"({"device_id":"dev-1"})");
  put_items("a1", "r1");
  service.on("POST /devices/dev-1/poll", [&](const RecordedRequest&) {
    service.pause(400ms);  // a long poll that is still pending when restore runs again
    return Answer::with(200, "{}");
  });

  restore(app);
  EXPECT_TRUE(is_paired(app));
  EXPECT_EQ(current(app), (Pairing{"dev-1", "a1", "r1"}));
  ASSERT_TRUE(service.wait_for_count("POST /devices/dev-1/poll", 1));
  EXPECT_EQ(service.requests()[0].headers.at("authorization"), "Bearer a1");

  // Restoring while the task runs starts no second one: polls stay strictly one after another.
  restore(app);
  ASSERT_TRUE(service.wait_for_count("POST /devices/dev-1/poll", 3));
  const auto polls = service.requests("POST /devices/dev-1/poll");
  for (std::size_t i = 1; i < polls.size(); ++i)
    EXPECT_GE(polls[i].received, polls[i - 1].answered);
  EXPECT_EQ(stored_file(), R"({"device_id":"dev-1"})");
}

TEST_F(PairingStoreTest, TokensInTheFileMoveIntoTheKeychainAndOtherKeysAreIgnored) {
  write_file(R"({"device_id":"dev-2","access_token":"a2","refresh_token":"r2","name":"x",)"
             R"("extra":{"k":[1]}})");
  restore(app);
  EXPECT_EQ(current(app), (Pairing{"dev-2", "a2", "r2"}));
  EXPECT_EQ(stored_file(), R"({"device_id":"dev-2"})");
  EXPECT_EQ(mode_of(pairing_path()), 0600u);
  EXPECT_EQ(item(kAccessTokenAccount), "a2");
  EXPECT_EQ(item(kRefreshTokenAccount), "r2");
}

TEST_F(PairingStoreTest, ATokenInTheFileWinsOverItsItemAndTheOtherComesFromTheKeychain) {
  write_file(R"({"device_id":"dev-3","refresh_token":"r-file"})");
  put_items("a-item", "r-item");
  restore(app);
  EXPECT_EQ(current(app), (Pairing{"dev-3", "a-item", "r-file"}));
  EXPECT_EQ(item(kRefreshTokenAccount), "r-file");
  EXPECT_EQ(stored_file(), R"({"device_id":"dev-3"})");
}

TEST_F(PairingStoreTest, UnreadableOrIncompleteStoredPairingsLeaveEverythingAsItWas) {
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      R"("dev")",
      R"({"access_token":"a","refresh_token":"r"})",
      R"({"device_id":5})",
      R"({"device_id":"d","access_token":7})",
      R"({"device_id":"d","refresh_token":null})",
      R"({"device_id":"d"} {"device_id":"e"})",
      "{\"device_id\":\"d\xff\"}",
      // 129 levels in all: one past the nesting that any JSON read from outside may have.
      R"({"device_id":"d","extra":)" + std::string(128, '[') + std::string(128, ']') + "}",
  };
  put_items("a", "r");
  for (const auto& text : cases) {
    write_file(text);
    restore(app);
    EXPECT_FALSE(is_paired(app)) << text;
    EXPECT_EQ(stored_file(), text);
  }
  EXPECT_FALSE(polling());
  EXPECT_EQ(item(kAccessTokenAccount), "a");
  EXPECT_EQ(item(kRefreshTokenAccount), "r");
}

TEST_F(PairingStoreTest, AMissingItemOrFileOrFolderLeavesTheComputerUnpaired) {
  restore(app);  // no file
  EXPECT_FALSE(is_paired(app));

  write_file(R"({"device_id":"dev-4"})");
  restore(app);  // no items
  EXPECT_FALSE(is_paired(app));

  ASSERT_TRUE(platform::keychain::save(keychain_service_name(), kAccessTokenAccount, "a"));
  restore(app);  // the refresh token is missing
  EXPECT_FALSE(is_paired(app));
  EXPECT_EQ(stored_file(), R"({"device_id":"dev-4"})");
  EXPECT_FALSE(polling());

  fw->set_data_dir({});  // the data folder cannot be resolved
  put_items("a", "r");
  restore(app);
  EXPECT_FALSE(is_paired(app));
}

TEST_F(PairingStoreTest, WhatIsNotASmallRegularFileIsUnreadableAndLeftAsItIs) {
  const std::string valid = R"({"device_id":"dev-8"})";
  put_items("a8", "r8");
  fs::create_directories(pairing_path().parent_path());
  for (const auto& c : testing_support::unreadable_stored_files(valid)) {
    c.make(pairing_path());
    const auto before = testing_support::shape_of(pairing_path());
    EXPECT_TRUE(testing_support::returns_without_waiting(pairing_path(), [&] { restore(app); }))
        << c.name;
    EXPECT_FALSE(is_paired(app)) << c.name;
    EXPECT_EQ(testing_support::shape_of(pairing_path()), before) << c.name;
    fs::remove_all(pairing_path());
  }
  EXPECT_FALSE(polling());
  EXPECT_EQ(item(kAccessTokenAccount), "a8");

  service.on("POST /devices/dev-8/poll", [&](const RecordedRequest&) {
    service.pause(100ms);
    return Answer::with(200, "{}");
  });
  write_file(testing_support::largest_stored_file(valid));
  restore(app);
  EXPECT_EQ(current(app), (Pairing{"dev-8", "a8", "r8"}));
}

TEST_F(PairingStoreTest, SaveStoresCompactOwnerOnlyAndSaveWithNoneRemovesEverything) {
  save(app, std::nullopt);  // nothing stored yet: silent
  EXPECT_FALSE(is_paired(app));

  save(app, Pairing{"dev-5", "a5", "r5"});
  EXPECT_EQ(stored_file(), R"({"device_id":"dev-5"})");
  EXPECT_EQ(mode_of(pairing_path()), 0600u);
  EXPECT_EQ(item(kAccessTokenAccount), "a5");
  EXPECT_EQ(item(kRefreshTokenAccount), "r5");
  EXPECT_EQ(current(app), (Pairing{"dev-5", "a5", "r5"}));

  save(app, std::nullopt);
  EXPECT_FALSE(fs::exists(pairing_path()));
  EXPECT_EQ(item(kAccessTokenAccount), std::nullopt);
  EXPECT_EQ(item(kRefreshTokenAccount), std::nullopt);
  EXPECT_FALSE(is_paired(app));
}

TEST_F(PairingStoreTest, RestoringAndSavingBringTheTrayUpToDate) {
  const auto tray = with_tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(item_text(*tray, "connect"), "Connect this computer\u2026");
  write_file(R"({"device_id":"dev-9"})");
  put_items("a9", "r9");
  service.on("POST /devices/dev-9/poll", [&](const RecordedRequest&) {
    service.pause(100ms);
    return Answer::with(200, "{}");
  });

  restore(app);
  EXPECT_EQ(item_text(*tray, "connect"), "Disconnect this computer");
  save(app, std::nullopt);
  EXPECT_EQ(item_text(*tray, "connect"), "Connect this computer\u2026");
  save(app, Pairing{"dev-9", "a9", "r9"});
  EXPECT_EQ(item_text(*tray, "connect"), "Disconnect this computer");
}

TEST_F(PairingStoreTest, WithoutADataFolderSaveStillChangesTheHeldPairing) {
  fw->set_data_dir({});
  save(app, Pairing{"dev-6", "a6", "r6"});
  EXPECT_TRUE(is_paired(app));
  EXPECT_EQ(item(kAccessTokenAccount), "a6");
}

TEST_F(PairingStoreTest, TokensStayInTheFileWhenTheKeychainCannotTakeThem) {
  auto keychain = std::make_shared<testing_support::MemoryKeychain>();
  keychain->fail_saves = true;
  testing_support::KeychainStoreGuard guard(keychain);
  const std::string legacy = R"({"device_id":"dev-7","access_token":"a7","refresh_token":"r7"})";
  write_file(legacy);

  restore(app);
  EXPECT_EQ(current(app), (Pairing{"dev-7", "a7", "r7"}));
  // Rewriting the file now would lose both tokens at the next launch.
  EXPECT_EQ(stored_file(), legacy);

  keychain->fail_saves = false;
  restore(app);
  EXPECT_EQ(stored_file(), R"({"device_id":"dev-7"})");
  EXPECT_EQ(*keychain->read(keychain_service_name(), kRefreshTokenAccount), "r7");
}

}  // namespace
}  // namespace velto::device::testing
