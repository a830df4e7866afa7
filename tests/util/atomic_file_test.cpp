#include "util/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_size_limit.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::util {
namespace {

using testing_support::TempDir;

std::size_t entries(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(AtomicFile, ReplacesTheWholeFileWithTheGivenModeUnderTheMask) {
  const mode_t old_mask = ::umask(022);
  TempDir dir;
  const auto path = dir.path() / "store.json";
  std::ofstream(path) << "a much longer old content";
  ASSERT_TRUE(write_file_atomically(path, "{\"new\":1}", 0666));
  ::umask(old_mask);
  EXPECT_EQ(testing_support::read_file(path), "{\"new\":1}");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoSibling) {
  TempDir dir;
  const auto path = dir.path() / "store.json";
  std::ofstream(path) << "old";
  std::expected<void, std::string> written;
  {
    testing_support::FileSizeLimit full_disk(16);
    written = write_file_atomically(path, std::string(4096, 'x'));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(testing_support::read_file(path), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, AMissingFolderIsAnError) {
  TempDir dir;
  const auto written = write_file_atomically(dir.path() / "none" / "store.json", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velto::util
