// Writing plain-text files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "computer/files/writing.hpp"
#include "files_test_support.hpp"
#include "support/held_pipe.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
using testing::read_file;
namespace fs = std::filesystem;

constexpr const char* kExtension =
    "I can only write text files (txt, md, csv, tsv, json, html, xml, yaml, yml, log). For "
    "Word/Excel, open the app and type instead.";
constexpr const char* kExists = "That file already exists. Use mode \"overwrite\" or \"append\".";

class WriteTest : public HomeTest {};

TEST_F(WriteTest, CreatesFoldersAndFile) {
  const mode_t old = ::umask(022);
  auto r = write("~/new/deep/notes.md", "# hi\n", "create");
  ::umask(old);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(*r, (util::Json{{"bytes", 5}, {"mode", "create"}, {"path", "~/new/deep/notes.md"}}));
  EXPECT_EQ(read_file(home() / "new/deep/notes.md"), "# hi\n");
  struct stat st {};
  ASSERT_EQ(::stat((home() / "new/deep/notes.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((home() / "new/deep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(WriteTest, ModesOnAnExistingFile) {
  put("log.TXT", "one\n");
  EXPECT_EQ(error_of(write("log.TXT", "two\n", "create")), kExists);
  EXPECT_EQ(read_file(home() / "log.TXT"), "one\n");
  ASSERT_TRUE(write("log.TXT", "two\n", "append"));
  EXPECT_EQ(read_file(home() / "log.TXT"), "one\ntwo\n");
  auto r = write("log.TXT", "three", "overwrite");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["mode"], "overwrite");
  EXPECT_EQ(read_file(home() / "log.TXT"), "three");
  ASSERT_TRUE(write("fresh.log", "a", "append"));
  ASSERT_TRUE(write("fresh2.log", "b", "overwrite"));
  EXPECT_EQ(read_file(home() / "fresh2.log"), "b");
  auto empty = write("empty.txt", "", "create");
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["bytes"], 0);
}

TEST_F(WriteTest, RefusalsInOrderTouchNothing) {
  fs::create_directories(home() / "Documents");
  fs::create_directories(home() / "plan.txt");
  const std::string big(1'000'001, 'x');
  struct Case {
    std::string path, content, mode, message;
  } cases[] = {
      {"~/Documents", "x", "create", kExtension},
      {"~/report.docx", "x", "create", kExtension},
      {"~/notes.", "x", "create", kExtension},
      {"~/noext", big, "Create", kExtension},
      {"~/a/big.txt", big, "create", "Content is larger than 1 MB."},
      {"~/plan.txt", big.substr(1), "bad", "That path is a folder."},
      {"~/x/y/c.txt", "x", "Create", "mode must be create, overwrite or append (got \"Create\")."},
      {"~/x/y/c.txt", "x", " append",
       "mode must be create, overwrite or append (got \" append\")."},
      {"~/.config/c.json", "x", "create",
       "That location is private (hidden files, app data or credentials) and is not allowed."},
      {"/tmp/velto-escape.txt", "x", "create",
       "Only files inside the user's home folder are allowed."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(write(c.path, c.content, c.mode)), c.message) << c.path;
  }
  EXPECT_FALSE(fs::exists(home() / "a"));
  EXPECT_FALSE(fs::exists(home() / "x"));
  EXPECT_FALSE(fs::exists(home() / ".config"));
  EXPECT_FALSE(fs::exists("/tmp/velto-escape.txt"));
}

TEST_F(WriteTest, SizeLimitIsInclusive) {
  const std::string exact(1'000'000, 'x');
  auto r = write("exact.txt", exact, "create");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["bytes"], 1'000'000);
  EXPECT_EQ(fs::file_size(home() / "exact.txt"), 1'000'000u);
  // Bytes count, not characters: 500,001 two-byte characters are too much.
  std::string wide;
  for (int i = 0; i < 500'001; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(error_of(write("wide.txt", wide, "create")), "Content is larger than 1 MB.");
}

TEST_F(WriteTest, LinksCannotLeadOutOrBeReplaced) {
  fs::create_directory_symlink(outside(), home() / "out");
  EXPECT_EQ(error_of(write("out/new.txt", "x", "create")),
            "Only files inside the user's home folder are allowed.");
  EXPECT_FALSE(fs::exists(outside() / "new.txt"));

  // "create" over a dangling link creates nothing, wherever the link points.
  fs::create_symlink(outside() / "made.txt", home() / "dangling-out.txt");
  fs::create_symlink(home() / "made.txt", home() / "dangling-in.txt");
  for (const char* name : {"dangling-out.txt", "dangling-in.txt"}) {
    for (const char* mode : {"create", "overwrite", "append"}) {
      EXPECT_FALSE(write(name, "x", mode)) << name << " " << mode;
    }
  }
  EXPECT_FALSE(fs::exists(outside() / "made.txt"));
  EXPECT_FALSE(fs::exists(home() / "made.txt"));
  EXPECT_TRUE(fs::is_symlink(home() / "dangling-in.txt"));

  // A link to a file in the home folder is the file: "create" finds it there.
  put("real.txt", "keep");
  fs::create_symlink(home() / "real.txt", home() / "alias.txt");
  EXPECT_EQ(error_of(write("alias.txt", "x", "create")), kExists);
  EXPECT_EQ(read_file(home() / "real.txt"), "keep");
  auto r = write("alias.txt", "new", "overwrite");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["path"], "~/real.txt");
  EXPECT_EQ(read_file(home() / "real.txt"), "new");
}

TEST_F(WriteTest, NamedPipeIsRefusedWhetherOrNotAnyoneReadsIt) {
  // More than a pipe holds, so that a write into one whose reader never reads would wait.
  const std::string content(200'000, 'x');
  ASSERT_EQ(::mkfifo((home() / "unread.txt").c_str(), 0600), 0);
  testing_support::HeldPipe held(home() / "held.txt");
  for (const char* mode : {"create", "overwrite", "append"}) {
    for (const char* name : {"unread.txt", "held.txt"}) {
      EXPECT_EQ(error_of(held.without_waiting([&] { return write(name, content, mode); })),
                "That is a named pipe, not a regular file.")
          << name << " " << mode;
    }
  }
}

TEST_F(WriteTest, FolderThatCannotBeMadeGivesTheSystemsError) {
  put("file.txt", "x");
  EXPECT_EQ(error_of(write("file.txt/inner.txt", "x", "create")), "File exists (os error 17)");
}

}  // namespace
}  // namespace velto::computer::files
