#pragma once
// The fuzzer's input as a file under a private temporary folder, for the readers that open a
// file by its path. The file is rewritten in place for every input, so that further names made
// by hard links show the same bytes under other extensions.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace velto::fuzz {

class InputFolder {
 public:
  InputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velto-fuzz-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~InputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  InputFolder(const InputFolder&) = delete;
  InputFolder& operator=(const InputFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the bytes to the file of this name, replacing its content.
  void write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  // Gives the file `name` the further name `alias` (a hard link).
  void alias(const std::string& name, const std::string& alias) const {
    std::filesystem::create_hard_link(path_ / name, path_ / alias);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace velto::fuzz
