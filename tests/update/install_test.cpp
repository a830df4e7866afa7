#include "update/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::update {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename());
  return names;
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(program) << "old program";
    ASSERT_EQ(::chmod(program.c_str(), 0750), 0);
  }
  TempDir dir;
  std::filesystem::path program = dir.path() / "velto-desktop";
};

TEST_F(Install, AVerifiedDownloadReplacesTheProgramWithItsModeWhileTheOldOneRunsOn) {
  // The running program keeps the file it was started from open.
  const int running = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(running, 0);
  std::filesystem::path verified;
  const auto done = install_verified(
      program,
      [](util::SiblingFile& file) {
        // Nobody else may read or run the download before it is verified.
        struct stat st {};
        EXPECT_EQ(::fstat(file.fd(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        return file.write("new program");
      },
      [&](const std::filesystem::path& file) -> std::expected<void, std::string> {
        verified = file;
        EXPECT_EQ(read_file(file), "new program");
        return {};
      });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(verified.parent_path(), dir.path());
  EXPECT_EQ(read_file(program), "new program");
  EXPECT_EQ(mode_of(program), 0750u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"velto-desktop"});
  char old[32] = {};
  EXPECT_EQ(::pread(running, old, sizeof old, 0), 11);
  EXPECT_STREQ(old, "old program");
  ::close(running);
}

TEST_F(Install, AFailedDownloadOrVerificationLeavesTheProgramAndNoFileBehind) {
  const auto ok = [](const std::filesystem::path&) -> std::expected<void, std::string> {
    return {};
  };
  const struct {
    Download download;
    Verify verify;
    std::string error;
  } cases[] = {
      {[](util::SiblingFile& file) -> std::expected<void, std::string> {
         EXPECT_TRUE(file.write("half a progr"));
         return std::unexpected("transfer closed with 20 bytes remaining to read");
       },
       ok, "transfer closed with 20 bytes remaining to read"},
      {[](util::SiblingFile& file) { return file.write("evil program"); },
       [](const std::filesystem::path&) -> std::expected<void, std::string> {
         return std::unexpected("the update's signature does not verify");
       },
       "the update's signature does not verify"},
  };
  for (const auto& c : cases) {
    const auto done = install_verified(program, c.download, c.verify);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
    EXPECT_EQ(read_file(program), "old program");
    EXPECT_EQ(mode_of(program), 0750u);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"velto-desktop"});
  }
}

TEST_F(Install, AMissingProgramIsAnErrorAndNothingIsWritten) {
  const auto missing = dir.path() / "gone";
  bool downloaded = false;
  const auto done = install_verified(
      missing,
      [&](util::SiblingFile&) -> std::expected<void, std::string> {
        downloaded = true;
        return {};
      },
      [](const std::filesystem::path&) -> std::expected<void, std::string> { return {}; });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "cannot find the installed program " + missing.string() +
                              ": No such file or directory (os error 2)");
  EXPECT_FALSE(downloaded);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"velto-desktop"});
}

}  // namespace
}  // namespace velto::update
