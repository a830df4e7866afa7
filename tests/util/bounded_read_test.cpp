#include "util/bounded_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::util {
namespace {

// The bytes "0123456789" over and over, `size` of them.
std::string digits(std::size_t size) {
  std::string text(size, '0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('0' + i % 10);
  return text;
}

// A read stops at its limit, also past one turn of its loop, and leaves the descriptor right
// after the last byte it returns.
TEST(BoundedRead, StopsAtTheLimitAndLeavesTheRestUnread) {
  const testing_support::TempDir dir("velto-bounded");
  const std::string text = digits(200'000);
  testing_support::write_text(dir.path() / "file", text);
  for (const std::size_t limit : {0u, 1u, 65'536u, 70'001u, 200'000u, 300'000u}) {
    const platform::UniqueFd file(::open((dir.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    const auto read = read_at_most(file.get(), limit);
    ASSERT_TRUE(read) << limit;
    EXPECT_EQ(*read, text.substr(0, limit)) << limit;
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(read->size())) << limit;
  }
}

TEST(BoundedRead, PipeKeepsWhatLiesPastTheLimit) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const platform::UniqueFd out(ends[0]);
  platform::UniqueFd in(ends[1]);
  const std::string text = digits(50'000);
  ASSERT_EQ(::write(in.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  in.reset();
  EXPECT_EQ(read_at_most(out.get(), 30'000), text.substr(0, 30'000));
  EXPECT_EQ(read_at_most(out.get(), 30'000), text.substr(30'000));
}

}  // namespace
}  // namespace velto::util
