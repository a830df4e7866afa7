#include "computer/script/output.hpp"

#include <cerrno>

#include "util/text.hpp"

namespace velto::computer::script {

std::string read_capped(const platform::UniqueFd& pipe) {
  if (!pipe) return {};
  std::string bytes(kMaxReadBytes, '\0');
  std::size_t filled = 0;
  while (filled < kMaxReadBytes) {
    const ssize_t n = ::read(pipe.get(), bytes.data() + filled, kMaxReadBytes - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return cut_output(util::decode_lossy(bytes));
}

std::string cut_output(std::string text) {
  if (util::char_count(text) <= kMaxOutputChars) return text;
  std::string cut(util::clip(text, kMaxOutputChars));
  cut += "\u2026 (output cut)";
  return cut;
}

std::string_view trim_end(std::string_view text) {
  const std::string_view inner = util::trim(text);
  if (inner.empty()) return {};
  return text.substr(0, static_cast<std::size_t>(inner.data() - text.data()) + inner.size());
}

}  // namespace velto::computer::script
