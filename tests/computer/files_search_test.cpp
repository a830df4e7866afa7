// Name search below a folder.
#include <gtest/gtest.h>

#include "computer/files/search.hpp"
#include "files_test_support.hpp"

namespace velto::computer::files {
namespace {

using testing::error_of;
using testing::HomeTest;
namespace fs = std::filesystem;

class SearchTest : public HomeTest {};

std::vector<std::string> paths(const util::Json& result) {
  std::vector<std::string> out;
  for (const auto& m : result["matches"]) out.push_back(m["path"]);
  return out;
}

TEST_F(SearchTest, QueryIsTrimmedAndCaseBlind) {
  put("Work/Report.PDF");
  put("Work/other.txt");
  fs::create_directories(home() / "Work/reports");
  auto r = search(" report\t", "~/Work");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ((*r)["query"], " report\t");
  EXPECT_EQ((*r)["under"], "~/Work");
  auto found = paths(*r);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"~/Work/Report.PDF", "~/Work/reports"}));
  for (const auto& m : (*r)["matches"]) {
    EXPECT_EQ(m["kind"], m["path"] == "~/Work/reports" ? "folder" : "file");
  }
  // Unicode case: "ÉTÉ" matches "été".
  put("Work/\xC3\xA9t\xC3\xA9.txt");
  EXPECT_EQ(paths(*search("\xC3\x89T\xC3\x89", "~/Work")),
            (std::vector<std::string>{"~/Work/\xC3\xA9t\xC3\xA9.txt"}));
}

TEST_F(SearchTest, FolderIsTestedBeforeQuery) {
  fs::create_directories(home() / ".ssh");
  EXPECT_EQ(error_of(search("  ", "~/missing")), "Not found: " + (home() / "missing").string());
  EXPECT_EQ(error_of(search("  ", "~")), "query is required.");
  EXPECT_EQ(error_of(search("", std::nullopt)), "query is required.");
  EXPECT_EQ(error_of(search("x", "~/.ssh")),
            "That location is private (hidden files, app data or credentials) and is not "
            "allowed.");
}

TEST_F(SearchTest, RootNeverMatchesAndFoldersComeBeforeTheirContents) {
  put("report/report-a/report.txt");
  auto r = search("report", "~/report");
  ASSERT_TRUE(r);
  EXPECT_EQ(paths(*r),
            (std::vector<std::string>{"~/report/report-a", "~/report/report-a/report.txt"}));
  auto from_home = search("report", std::nullopt);
  ASSERT_TRUE(from_home);
  EXPECT_EQ((*from_home)["under"], "~/");
  EXPECT_EQ(paths(*from_home).size(), 3u);
}

TEST_F(SearchTest, DepthLimitIsEight) {
  fs::path folder = home() / "deep";
  for (int depth = 1; depth <= 10; ++depth) {
    folder /= "d" + std::to_string(depth);
    put_at(folder / ("hit" + std::to_string(depth) + ".txt"), "");
  }
  auto r = search("hit", "~/deep");
  ASSERT_TRUE(r);
  // hitN.txt lies at depth N + 1 below ~/deep.
  std::vector<std::string> found = paths(*r);
  std::sort(found.begin(), found.end());
  ASSERT_EQ(found.size(), 7u);
  EXPECT_EQ(found.front(), "~/deep/d1/d2/d3/d4/d5/d6/d7/hit7.txt");
  auto dirs = search("d8", "~/deep");
  ASSERT_TRUE(dirs);
  EXPECT_EQ(paths(*dirs).size(), 1u);  // d8 lies at depth 8 and is not opened
  EXPECT_EQ(paths(*search("d9", "~/deep")).size(), 0u);
}

TEST_F(SearchTest, StopsAtFiftyMatches) {
  for (int i = 0; i < 60; ++i) put("many/match" + std::to_string(i) + ".txt");
  EXPECT_EQ(paths(*search("match", "~/many")).size(), 50u);
}

TEST_F(SearchTest, PrunesAndDoesNotFollowLinks) {
  put(".hidden/target.txt");
  put("node_modules/target.txt");
  put("a/Library/target.txt");
  put("a/AppData/target.txt");
  put("a/b/target.txt");
  put_at(outside() / "target.txt", "");
  fs::create_directory_symlink(outside(), home() / "a/target-link");
  fs::create_directory_symlink(outside(), home() / "a/plain-link");
  auto r = search("target", std::nullopt);
  ASSERT_TRUE(r);
  auto found = paths(*r);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"~/a/b/target.txt", "~/a/target-link"}));
  for (const auto& m : (*r)["matches"]) EXPECT_EQ(m["kind"], "file");
  // A pruned folder can still be searched when named directly.
  EXPECT_EQ(paths(*search("target", "~/node_modules")),
            (std::vector<std::string>{"~/node_modules/target.txt"}));
}

}  // namespace
}  // namespace velto::computer::files
