#pragma once
// A file mapped read-only into memory, for reading a large file whole without a copy of it: its
// pages come from the file as they are read and can be dropped again by the system. The mapping
// ends with the object.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace velto::update {

class MappedFile {
 public:
  // Maps the regular file at `path`; errors are the system's text.
  [[nodiscard]] static std::expected<MappedFile, std::string> open(
      const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  // The file's bytes as they were when it was mapped; empty for an empty file.
  std::span<const unsigned char> bytes() const;

 private:
  MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}

  void* data_ = nullptr;  // none for an empty file
  std::size_t size_ = 0;
};

}  // namespace velto::update
