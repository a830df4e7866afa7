#pragma once
// AssetTable: the built-in web assets, stored compressed with brotli and decompressed when
// served.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto::config {

class AssetTable {
 public:
  // The table compiled into the program: only "/index.html".
  static AssetTable built_in();

  AssetTable() = default;
  void insert(std::string path, std::span<const std::uint8_t> compressed);

  // The stored (compressed) bytes of the asset at exactly this path, or none.
  std::optional<std::span<const std::uint8_t>> stored(std::string_view path) const;
  // The decompressed asset; an error when the path is not in the table or its bytes are broken.
  [[nodiscard]] std::expected<std::string, std::string> serve(std::string_view path) const;
  std::vector<std::string> paths() const;

  // Content-security-policy hashes of scripts and styles: for every page, and per HTML page.
  const std::vector<std::string>& global_csp_hashes() const { return global_csp_hashes_; }
  const std::map<std::string, std::vector<std::string>, std::less<>>& page_csp_hashes() const {
    return page_csp_hashes_;
  }

 private:
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> assets_;
  std::vector<std::string> global_csp_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_csp_hashes_;
};

// Decompresses a brotli stream.
[[nodiscard]] std::expected<std::string, std::string> brotli_decompress(
    std::span<const std::uint8_t> bytes);

}  // namespace velto::config
