#pragma once
// The web app's pages, embedded at build time from the web/ folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velto::devservice::pages {

extern const std::uint8_t agents_html_data[];
extern const std::size_t agents_html_size;
extern const std::uint8_t complete_html_data[];
extern const std::size_t complete_html_size;
extern const std::uint8_t bridge_html_data[];
extern const std::size_t bridge_html_size;
extern const std::uint8_t hand_off_html_data[];
extern const std::size_t hand_off_html_size;

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
inline std::string_view agents() {
  return text(agents_html_data, agents_html_size);
}
inline std::string_view complete() {
  return text(complete_html_data, complete_html_size);
}
inline std::string_view bridge() {
  return text(bridge_html_data, bridge_html_size);
}
inline std::string_view hand_off() {
  return text(hand_off_html_data, hand_off_html_size);
}

}  // namespace velto::devservice::pages
