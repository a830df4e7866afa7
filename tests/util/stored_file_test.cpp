#include "util/stored_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/unique_fd.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"
#include "util/os_error.hpp"

namespace velto::util {
namespace {

namespace fs = std::filesystem;

// Leaves a Unix socket's file at the path, as a server that ended without removing it does.
void make_socket(const fs::path& path) {
  const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

TEST(StoredFileTest, RefusalsCarryTheSystemsTextWhereThereIsOne) {
  const testing_support::TempDir dir("velto-stored");
  const auto path = dir.path() / "stored.json";
  const std::string too_large = "larger than " + std::to_string(kMaxStoredFileBytes) + " bytes";
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string error;
  } cases[] = {
      {"nothing", [](const fs::path&) {}, os_error_text(ENOENT)},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, os_error_text(EISDIR)},
      {"a named pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"a socket", make_socket, os_error_text(ENXIO)},
      {"a file over the limit",
       [](const fs::path& p) {
         testing_support::write_text(p, std::string(kMaxStoredFileBytes + 1, 'x'));
       },
       too_large},
  };
  for (const auto& c : cases) {
    c.make(path);
    const auto read = read_stored_file(path);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
    fs::remove_all(path);
  }

  const std::string largest(kMaxStoredFileBytes, 'x');
  testing_support::write_text(path, largest);
  EXPECT_EQ(read_stored_file(path), largest);
  fs::create_symlink(path, dir.path() / "link.json");
  EXPECT_EQ(read_stored_file(dir.path() / "link.json"), largest) << "a link to a file is read";
}

}  // namespace
}  // namespace velto::util
