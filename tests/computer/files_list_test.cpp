// Folder listings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "computer/files/listing.hpp"
#include "files_test_support.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
namespace fs = std::filesystem;

class ListTest : public HomeTest {};

const util::Json* entry_named(const util::Json& listing, const std::string& name) {
  for (const auto& e : listing["entries"]) {
    if (e["name"] == name) return &e;
  }
  return nullptr;
}

TEST_F(ListTest, EntriesWithKindSizeAndTime) {
  put("Docs/notes.txt", "hello");
  fs::create_directories(home() / "Docs/Sub");
  fs::create_directories(home() / "Docs/node_modules");
  fs::create_directories(home() / "Docs/Library");
  put("Docs/.env", "SECRET=1");
  put("Docs/Library2.txt", "ok");
  fs::create_symlink(home() / "Docs/notes.txt", home() / "Docs/link.txt");
  fs::create_directory_symlink(home() / "Docs/Sub", home() / "Docs/sublink");
  const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 999'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (home() / "Docs/notes.txt").c_str(), times, 0), 0);
  const timespec before_epoch[2] = {{0, UTIME_OMIT}, {-100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (home() / "Docs/Library2.txt").c_str(), before_epoch, 0), 0);

  auto r = list("~/Docs");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["path"], "~/Docs");
  EXPECT_EQ((*r)["truncated"], false);
  ASSERT_EQ((*r)["entries"].size(), 5u) << r->dump();
  EXPECT_EQ(
      *entry_named(*r, "notes.txt"),
      (util::Json{
          {"kind", "file"}, {"modified", 1'700'000'000}, {"name", "notes.txt"}, {"size", 5}}));
  EXPECT_EQ((*entry_named(*r, "Sub"))["kind"], "folder");
  EXPECT_TRUE((*entry_named(*r, "Sub"))["size"].is_null());
  EXPECT_TRUE((*entry_named(*r, "Sub"))["modified"].is_number_unsigned());
  // Links are reported as themselves: files without a size.
  for (const char* link : {"link.txt", "sublink"}) {
    EXPECT_EQ((*entry_named(*r, link))["kind"], "file") << link;
    EXPECT_TRUE((*entry_named(*r, link))["size"].is_null()) << link;
  }
  EXPECT_TRUE((*entry_named(*r, "Library2.txt"))["modified"].is_null());
  for (const char* hidden : {".env", "node_modules", "Library"}) {
    EXPECT_EQ(entry_named(*r, hidden), nullptr) << hidden;
  }
}

TEST_F(ListTest, StopsAtThreeHundredEntries) {
  struct Case {
    int files;
    std::size_t entries;
    bool truncated;
  };
  for (const Case c : {Case{299, 299, false}, Case{300, 300, true}, Case{301, 300, true}}) {
    const fs::path folder = home() / ("f" + std::to_string(c.files));
    for (int i = 0; i < c.files; ++i) put_at(folder / ("n" + std::to_string(i) + ".txt"), "");
    for (int i = 0; i < 5; ++i) put_at(folder / (".h" + std::to_string(i)), "");
    auto r = list(folder.string());
    ASSERT_TRUE(r) << error_of(r);
    EXPECT_EQ((*r)["entries"].size(), c.entries) << c.files;
    EXPECT_EQ((*r)["truncated"], c.truncated) << c.files;
  }
}

TEST_F(ListTest, Refusals) {
  put("a.txt", "x");
  fs::create_directories(home() / ".ssh");
  EXPECT_EQ(error_of(list("a.txt")), "That is a file, not a folder. Use user_computer_read_file.");
  EXPECT_EQ(error_of(list("~/missing/../gone")), "Not found: " + (home() / "gone").string());
  EXPECT_EQ(error_of(list("~/.ssh")),
            "That location is private (hidden files, app data or credentials) and is not "
            "allowed.");
  auto empty = list("~");
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["path"], "~/");
  EXPECT_EQ((*empty)["entries"].size(), 1u);  // a.txt; .ssh is left out
}

}  // namespace
}  // namespace velto::computer::files
