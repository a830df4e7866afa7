#pragma once
// Files embedded into the program at build time.
#include <cstddef>
#include <cstdint>
#include <span>

namespace velto::config::embedded {

// The built-in page, compressed with brotli.
extern const std::uint8_t index_html_br_data[];
extern const std::size_t index_html_br_size;
// The minisign public key file that verifies updates.
extern const std::uint8_t update_key_data[];
extern const std::size_t update_key_size;
// The default window icon: 32x32 RGBA pixels, rows from the top.
extern const std::uint8_t window_icon_data[];
extern const std::size_t window_icon_size;

inline std::span<const std::uint8_t> index_html_br() {
  return {index_html_br_data, index_html_br_size};
}
inline std::span<const std::uint8_t> update_key() {
  return {update_key_data, update_key_size};
}
inline std::span<const std::uint8_t> window_icon() {
  return {window_icon_data, window_icon_size};
}

}  // namespace velto::config::embedded
