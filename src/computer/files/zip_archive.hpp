#pragma once
// A ZIP archive open for reading (libzip). Entries are read piece by piece as they inflate, so
// that a reader can stop once it has what it needs; all entries read through one archive may
// inflate to kMaxInflated bytes together, which bounds the work that a ZIP bomb can cause.
#include <zip.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velto::computer::files::detail {

// The most that the entries read from one archive may inflate to, together. Far above the parts
// of real documents (a sheet of a million rows is a few hundred megabytes at most); a document
// whose parts inflate further is refused.
constexpr std::uint64_t kMaxInflated = std::uint64_t{256} << 20;

// Why an entry cannot be read.
struct ZipError {
  std::string text;
  bool too_large = false;  // the archive's entries inflate past kMaxInflated
};

// Receives the pieces of an entry; returns false to stop reading it.
using ZipSink = std::function<bool(std::string_view piece)>;

class ZipArchive {
 public:
  // Opens the archive and reads its central directory; the error is libzip's description.
  [[nodiscard]] static std::expected<ZipArchive, std::string> open(
      const std::filesystem::path& path);

  // Hands the entry of exactly this name to `sink` piece by piece. An entry read to its end has
  // its CRC-32 checked, and with `utf8` must be valid UTF-8; an entry that the sink stops is
  // checked only as far as it was read.
  [[nodiscard]] std::expected<void, ZipError> stream(std::string_view name, const ZipSink& sink,
                                                     bool utf8 = false);
  // The bytes of the whole entry.
  [[nodiscard]] std::expected<std::string, ZipError> read(std::string_view name);

 private:
  struct Discard {
    void operator()(zip_t* zip) const { zip_discard(zip); }
  };
  explicit ZipArchive(zip_t* zip) : zip_(zip) {}
  std::unique_ptr<zip_t, Discard> zip_;
  std::uint64_t inflated_ = 0;  // by all entries read so far
};

}  // namespace velto::computer::files::detail

namespace velto::computer::files {

// One entry of a ZIP file as UTF-8 text; none on any failure (CRC-32 verified).
std::optional<std::string> zip_entry(const std::filesystem::path& path, std::string_view name);

}  // namespace velto::computer::files
