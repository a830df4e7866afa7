#pragma once
// A ZIP archive open for reading (libzip), one entry at a time, each read whole with its CRC-32
// verified.
#include <zip.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velto::computer::files::detail {

class ZipArchive {
 public:
  // Opens the archive and reads its central directory; the error is libzip's description.
  [[nodiscard]] static std::expected<ZipArchive, std::string> open(
      const std::filesystem::path& path);

  // The bytes of the entry of exactly this name; the error describes why it cannot be read.
  [[nodiscard]] std::expected<std::string, std::string> read(std::string_view name) const;

 private:
  struct Discard {
    void operator()(zip_t* zip) const { zip_discard(zip); }
  };
  explicit ZipArchive(zip_t* zip) : zip_(zip) {}
  std::unique_ptr<zip_t, Discard> zip_;
};

// Whether the bytes are valid UTF-8 (fast on mostly ASCII text).
bool valid_utf8(std::string_view text);

}  // namespace velto::computer::files::detail

namespace velto::computer::files {

// One entry of a ZIP file as UTF-8 text; none on any failure (CRC-32 verified).
std::optional<std::string> zip_entry(const std::filesystem::path& path, std::string_view name);

}  // namespace velto::computer::files
