// The home-folder guard against another process of the user's session that keeps swapping a
// folder or a file of the path for a symbolic link (to a folder outside the home folder, to a
// private folder, to a file outside) while reads, writes, listings and searches run. Whatever
// the timing, nothing from outside or from the private folder may come back, and nothing may be
// created there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <set>
#include <stop_token>
#include <thread>

#include "computer/files/listing.hpp"
#include "computer/files/reading.hpp"
#include "computer/files/search.hpp"
#include "computer/files/writing.hpp"
#include "files_test_support.hpp"
#include "platform/unique_fd.hpp"

namespace velto::computer::files {
namespace {

using testing::HomeTest;
namespace fs = std::filesystem;

// Rounds of every action. Opening by name after the checks let dozens of each kind through in
// this many; the verdict itself does not depend on timing.
constexpr int kRounds = 250;

// Every path below a folder, for telling whether anything was created there.
std::set<fs::path> tree_of(const fs::path& folder) {
  std::set<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) out.insert(entry.path());
  return out;
}

class RaceTest : public HomeTest {
 protected:
  // The layout that every folder of a swapped pair has; each text and one name say which
  // folder it is.
  void fill(const fs::path& folder, const std::string& word) {
    put_at(folder / "note.txt", word);
    put_at(folder / (word + ".txt"), word);
    testing::make_zip(folder / "doc.docx",
                      {{"word/document.xml", "<w:p><w:t>" + word + "</w:t></w:p>"}});
    put_at(folder / "s" / (word + "-only.txt"), word);
    fs::create_directories(folder / "w");
  }
};

struct Escapes {
  int reads = 0, writes = 0, listings = 0, searches = 0;
};

TEST_F(RaceTest, SwappedLinksNeverLeadOutOrIntoPrivateFolders) {
  const fs::path hidden = home() / ".hidden";
  fill(home() / "d", "inside");
  fill(home() / "e", "inside");
  fill(outside(), "OUTSIDE");
  fill(hidden, "PRIVATE");
  put("f.txt", "inside");
  fs::create_directory_symlink(outside(), home() / "to-outside");
  fs::create_directory_symlink(hidden, home() / "to-private");
  fs::create_symlink(outside() / "note.txt", home() / "to-outside.txt");
  const auto outside_before = tree_of(outside());
  const auto hidden_before = tree_of(hidden);

  const platform::UniqueFd home_fd(::open(home().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(home_fd);
  const std::pair<const char*, const char*> pairs[] = {
      {"d", "to-outside"}, {"e", "to-private"}, {"f.txt", "to-outside.txt"}};
  if (::renameat2(home_fd.get(), "d", home_fd.get(), "to-outside", RENAME_EXCHANGE) != 0) {
    GTEST_SKIP() << "this file system cannot exchange names";
  }
  ASSERT_EQ(::renameat2(home_fd.get(), "d", home_fd.get(), "to-outside", RENAME_EXCHANGE), 0);

  std::atomic<long> swaps{0};
  std::jthread swapper([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      for (const auto& [a, b] : pairs) {
        if (::renameat2(home_fd.get(), a, home_fd.get(), b, RENAME_EXCHANGE) == 0) ++swaps;
      }
    }
  });
  while (swaps == 0) std::this_thread::yield();

  Escapes escapes;
  const auto foreign = [](const std::string& text) {
    return text.find("OUTSIDE") != std::string::npos || text.find("PRIVATE") != std::string::npos;
  };
  for (int round = 0; round < kRounds; ++round) {
    for (const std::string folder : {"~/d", "~/e"}) {
      for (const std::string name : {"/note.txt", "/doc.docx"}) {
        auto r = read(folder + name);
        if (r && foreign((*r)["text"])) ++escapes.reads;
      }
      if (auto r = list(folder)) {
        for (const auto& entry : (*r)["entries"]) escapes.listings += foreign(entry["name"]);
      }
      if (auto r = search("only", folder + "/s")) {
        for (const auto& match : (*r)["matches"]) escapes.searches += foreign(match["path"]);
      }
      const std::string n = std::to_string(round);
      (void)write(folder + "/w/" + n + ".txt", "x", "create");
      (void)write(folder + "/m" + n + "/x.txt", "x", "create");
    }
    auto r = read("~/f.txt");
    if (r && foreign((*r)["text"])) ++escapes.reads;
  }
  swapper.request_stop();
  swapper.join();
  for (const auto& [folder, before] :
       {std::pair{outside(), outside_before}, {hidden, hidden_before}}) {
    for (const auto& path : tree_of(folder)) escapes.writes += before.count(path) == 0;
  }

  EXPECT_EQ(escapes.reads, 0);
  EXPECT_EQ(escapes.writes, 0);
  EXPECT_EQ(escapes.listings, 0);
  EXPECT_EQ(escapes.searches, 0);
  RecordProperty("swaps", std::to_string(swaps.load()));
}

}  // namespace
}  // namespace velto::computer::files
