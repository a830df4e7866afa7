#pragma once
// What can stand where the program keeps one of its stored files, and a way to call a reader of
// it that cannot hang the test when the reader waits at a named pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "util/stored_file.hpp"

namespace velto::testing_support {

struct StoredFileCase {
  std::string name;
  std::function<void(const std::filesystem::path&)> make;
};

// `text` followed by blanks up to `size` bytes: still the same JSON value.
inline std::string padded(const std::string& text, std::size_t size) {
  return text + std::string(size - text.size(), ' ');
}

// Things at the path that must read as unreadable, each made from nothing at that path. The too
// large file holds `valid_text`, so that only its size keeps it from being read.
inline std::vector<StoredFileCase> unreadable_stored_files(const std::string& valid_text) {
  namespace fs = std::filesystem;
  return {
      {"a folder", [](const fs::path& path) { fs::create_directories(path); }},
      {"a named pipe", [](const fs::path& path) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
      {"a file one byte over the limit",
       [valid_text](const fs::path& path) {
         std::ofstream(path, std::ios::binary) << padded(valid_text, util::kMaxStoredFileBytes + 1);
       }},
  };
}

// `valid_text` padded to exactly the limit: the largest file that is still read.
inline std::string largest_stored_file(const std::string& valid_text) {
  return padded(valid_text, util::kMaxStoredFileBytes);
}

// What stands at the path, to see that a reader left it alone: its kind, and a regular file's
// size and a hash of its bytes.
inline std::string shape_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  std::string shape = "mode " + std::to_string(st.st_mode & S_IFMT);
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    shape += ", " + std::to_string(bytes.size()) + " bytes, hash " +
             std::to_string(std::hash<std::string>{}(bytes));
  }
  return shape;
}

// Runs `read` on a thread of its own; false when it was still running after a generous limit,
// which only a reader waiting for a writer at the named pipe `path` does. Such a reader is then
// let go by opening the pipe's other end and closing it again, so that the test goes on.
inline bool returns_without_waiting(const std::filesystem::path& path, std::function<void()> read) {
  using namespace std::chrono_literals;
  std::packaged_task<void()> task(std::move(read));
  auto done = task.get_future();
  std::thread reader(std::move(task));
  const bool returned = done.wait_for(20s) == std::future_status::ready;
  while (done.wait_for(10ms) != std::future_status::ready) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  reader.join();
  done.get();
  return returned;
}

}  // namespace velto::testing_support
