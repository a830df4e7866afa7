// Resolution against the home folder: the security boundary of every file action.
#include <gtest/gtest.h>

#include "computer/files/resolve.hpp"
#include "computer/files/writing.hpp"
#include "files_test_support.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
namespace fs = std::filesystem;

constexpr const char* kOutside = "Only files inside the user's home folder are allowed.";
constexpr const char* kPrivate =
    "That location is private (hidden files, app data or credentials) and is not allowed.";

class ResolveTest : public HomeTest {};

TEST_F(ResolveTest, HomeFolderForms) {
  for (const char* raw : {"", "~", "~/", "  ~ \t", "\xE3\x80\x80~/"}) {
    auto r = resolve(raw, true);
    ASSERT_TRUE(r) << raw << ": " << error_of(r);
    EXPECT_EQ(r->path, home()) << raw;
    EXPECT_EQ(r->area, "~") << raw;
    EXPECT_EQ(display(r->path), "~/");
  }
}

TEST_F(ResolveTest, SpellingsOfOnePathAgree) {
  put("Documents/report.txt", "x");
  const std::string absolute = (home() / "Documents/report.txt").string();
  for (std::string_view raw :
       {"Documents/report.txt", "~/Documents/report.txt", "~\\Documents/report.txt",
        absolute.c_str(), " ./Documents/./x/../report.txt "}) {
    for (bool must_exist : {true, false}) {
      auto r = resolve(raw, must_exist);
      ASSERT_TRUE(r) << raw << ": " << error_of(r);
      EXPECT_EQ(r->path, home() / "Documents/report.txt") << raw;
      EXPECT_EQ(r->area, "~/Documents") << raw;
    }
  }
  auto file = resolve("notes.txt", false);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->area, "~/notes.txt");
  EXPECT_EQ(display(file->path), "~/notes.txt");
  // "~name" is an entry of that name; a backslash elsewhere is part of a name.
  EXPECT_EQ(resolve("~bob/x", false)->path, home() / "~bob/x");
  EXPECT_EQ(resolve("a\\b.txt", false)->path, home() / "a\\b.txt");
}

TEST_F(ResolveTest, RefusesPathsOutsideTheHomeFolder) {
  const fs::path sibling = root() / "home2";
  fs::create_directories(sibling);
  for (const std::string& raw :
       {std::string("~/../../etc/hosts"), std::string("/tmp/x"), std::string("~//etc/passwd"),
        std::string("/"), std::string(".."), std::string("~/.."), (sibling / "f.txt").string(),
        sibling.string()}) {
    EXPECT_EQ(error_of(resolve(raw, false)), kOutside) << raw;
  }
  for (const std::string& raw : {std::string("/etc"), std::string("~/.."), sibling.string()}) {
    EXPECT_EQ(error_of(resolve(raw, true)), kOutside) << raw;
  }
}

TEST_F(ResolveTest, RefusesPrivateComponentsAtAnyDepth) {
  fs::create_directories(home() / ".ssh");
  for (const char* raw :
       {"~/Documents/../.ssh/id", ".ssh", ".env", "a/b/.git/config", "LIBRARY/x", "a/library",
        "deep/er/AppData/Roaming/x.txt", "x/.hidden.txt", "Library/Preferences"}) {
    EXPECT_EQ(error_of(resolve(raw, false)), kPrivate) << raw;
  }
  for (const char* raw : {"Library2/a.txt", "MyLibrary", "node_modules/pkg", "a.b/c", "dots..txt",
                          "x/appdata2", "~name"}) {
    EXPECT_TRUE(resolve(raw, false)) << raw;
  }
  // The home folder's own components are never tested.
  const fs::path hidden_home = root() / ".private-home";
  fs::create_directories(hidden_home);
  ::setenv("HOME", hidden_home.c_str(), 1);
  EXPECT_TRUE(resolve("~/notes.txt", false));
  // A path outside the home folder is outside, not private.
  EXPECT_EQ(error_of(resolve((root() / ".x/y").string(), false)), kOutside);
}

TEST_F(ResolveTest, SymbolicLinksAreJudgedByTheirTarget) {
  put_at(outside() / "secret.txt", "s");
  put(".ssh/id_rsa", "key");
  put("Documents/real.txt", "r");
  fs::create_directory_symlink(outside(), home() / "out");
  fs::create_directory_symlink(home() / ".ssh", home() / "keys");
  fs::create_symlink(outside() / "secret.txt", home() / "secret-link.txt");
  fs::create_directory_symlink(home() / "Documents", home() / "docs");

  for (const char* raw :
       {"out/secret.txt", "out/new.txt", "out/new/deeper/x.txt", "out", "secret-link.txt"}) {
    EXPECT_EQ(error_of(resolve(raw, false)), kOutside) << raw;
  }
  EXPECT_EQ(error_of(resolve("out/secret.txt", true)), kOutside);
  for (const char* raw : {"keys/id_rsa", "keys/new_key", "keys"}) {
    EXPECT_EQ(error_of(resolve(raw, false)), kPrivate) << raw;
  }
  // A link that stays in the home folder resolves to its target and its area.
  auto inside = resolve("docs/real.txt", true);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->path, home() / "Documents/real.txt");
  EXPECT_EQ(inside->area, "~/Documents");
  EXPECT_EQ(resolve("docs/new.txt", false)->path, home() / "Documents/new.txt");
}

TEST_F(ResolveTest, DanglingLinkGivesTheSystemsError) {
  fs::create_symlink(home() / "missing.txt", home() / "dangling.txt");
  fs::create_symlink(outside() / "missing.txt", home() / "dangling-out.txt");
  for (const char* raw : {"dangling.txt", "dangling-out.txt"}) {
    auto r = resolve(raw, false);
    EXPECT_EQ(error_of(r), "No such file or directory (os error 2)") << raw;
    EXPECT_EQ(r.error().code, std::nullopt);
  }
  EXPECT_EQ(error_of(resolve("dangling.txt", true)),
            "Not found: " + (home() / "dangling.txt").string());
}

TEST_F(ResolveTest, MissingPathWithMustExist) {
  EXPECT_EQ(error_of(resolve("~/a/./b/../missing.txt", true)),
            "Not found: " + (home() / "a/missing.txt").string());
  EXPECT_EQ(error_of(resolve("~/../other", true)), "Not found: " + (root() / "other").string());
  auto later = resolve("a/missing.txt", false);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->path, home() / "a/missing.txt");
  EXPECT_EQ(later->area, "~/a");
}

TEST_F(ResolveTest, HomeFolderComesFromTheEnvironmentAtEveryCall) {
  // A home folder reached through a link is canonicalised.
  fs::create_directory_symlink(home(), root() / "home-link");
  ::setenv("HOME", (root() / "home-link").c_str(), 1);
  auto r = resolve("~/x.txt", false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->path, home() / "x.txt");
  EXPECT_EQ(display(r->path), "~/x.txt");

  ::unsetenv("HOME");
  ::setenv("USERPROFILE", outside().c_str(), 1);
  EXPECT_EQ(resolve("~/x.txt", false)->path, outside() / "x.txt");
  // An empty HOME counts as unset: it must not make every path "inside".
  ::setenv("HOME", "", 1);
  EXPECT_EQ(resolve("~/x.txt", false)->path, outside() / "x.txt");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(error_of(resolve("/etc/passwd", false)), "Could not find the home folder.");
  EXPECT_EQ(error_of(read_subject("x")), "Could not find the home folder.");
  EXPECT_EQ(display("/etc/passwd"), "/etc/passwd");
  // A home folder that does not exist serves as it stands.
  ::setenv("HOME", (root() / "not-yet").c_str(), 1);
  EXPECT_EQ(resolve("~/x.txt", false)->path, root() / "not-yet/x.txt");
}

TEST_F(ResolveTest, NulByteIsRefusedBeforeTheSystemCutsThePath) {
  fs::create_directories(home() / "bin");
  using namespace std::string_literals;
  for (const std::string& raw : {"~/AppData\0/x.txt"s, "~/bin/run.sh\0.txt"s, "a\0"s}) {
    EXPECT_EQ(error_of(resolve(raw, false)), "Invalid argument (os error 22)");
    EXPECT_EQ(error_of(write(raw, "x", "create")), "Invalid argument (os error 22)");
  }
  EXPECT_FALSE(fs::exists(home() / "AppData"));
  EXPECT_FALSE(fs::exists(home() / "bin/run.sh"));
}

TEST_F(ResolveTest, ApprovalSubjectsNameTheArea) {
  put("Documents/Work/a.txt");
  EXPECT_EQ(read_subject("~/Documents/Work/a.txt").value(), "files in ~/Documents");
  EXPECT_EQ(write_subject("~/Documents/new/b.md").value(), "change files in ~/Documents");
  EXPECT_EQ(read_subject("~").value(), "files in ~");
  EXPECT_EQ(write_subject("notes.txt").value(), "change files in ~/notes.txt");
  EXPECT_EQ(error_of(read_subject("~/.ssh/id")), kPrivate);
  EXPECT_EQ(error_of(write_subject("/etc/hosts")), kOutside);
}

TEST_F(ResolveTest, NonUtf8NamesAreReplacedInTexts) {
  const std::string name = "caf\xE9";
  fs::create_directories(home() / name);
  auto r = resolve("~/" + name + "/x.txt", false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->area, "~/caf\xEF\xBF\xBD");
  EXPECT_EQ(display(r->path), "~/caf\xEF\xBF\xBD/x.txt");
  EXPECT_EQ(display(outside() / name), (outside() / "caf\xEF\xBF\xBD").string());
}

TEST(Skip, PrunedNames) {
  for (const char* name :
       {".git", ".DS_Store", "node_modules", "NODE_MODULES", "Library", "LIBRARY", "appData"}) {
    EXPECT_TRUE(skip(name)) << name;
  }
  for (const char* name : {"", "Library2", "MyLibrary", "node_modules2", "a.txt", "x."}) {
    EXPECT_FALSE(skip(name)) << name;
  }
}

}  // namespace
}  // namespace velto::computer::files
