#pragma once
// A temporary home folder for the file-action tests, and small helpers to fill it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "computer/error.hpp"
#include "support/env_guard.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer::files::testing {

namespace fs = std::filesystem;
using testing_support::read_file;

// Every test gets <tmp>/home as HOME (canonical) and <tmp>/outside beside it.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(outside_);
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("USERPROFILE");
  }

  const fs::path& home() const { return home_; }
  const fs::path& outside() const { return outside_; }
  const fs::path& root() const { return root_.path(); }

  // Writes bytes to a path below the home folder, creating its folders.
  fs::path put(const std::string& relative, const std::string& bytes = "") const {
    return put_at(home_ / relative, bytes);
  }
  static fs::path put_at(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  testing_support::EnvGuard home_guard_{"HOME"};
  testing_support::EnvGuard profile_guard_{"USERPROFILE"};
  testing_support::TempDir root_{"velto-files"};
  fs::path home_ = root_.path() / "home";
  fs::path outside_ = root_.path() / "outside";
};

// Writes a ZIP archive of the given entries (Deflate), through libzip.
inline void make_zip(const fs::path& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr) << code;
  for (const auto& [name, data] : entries) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// The message of a failed result ("" when it succeeded).
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? std::string() : result.error().message;
}

}  // namespace velto::computer::files::testing
