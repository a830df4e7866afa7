#pragma once
// Standard error goes to a file while a StderrFile lives, readable while it grows: for tests
// that wait for a line that a task of the program writes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_text.hpp"

namespace velto::testing_support {

class StderrFile {
 public:
  explicit StderrFile(std::filesystem::path path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StderrFile(const StderrFile&) = delete;
  StderrFile& operator=(const StderrFile&) = delete;

  // The lines written so far that start with `prefix`.
  std::vector<std::string> lines(std::string_view prefix) const {
    std::vector<std::string> found;
    for (auto& line : lines_of(path_))
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

}  // namespace velto::testing_support
