#include "computer/script/output.hpp"

#include "util/text.hpp"

namespace velto::computer::script {

std::string captured_text(std::string_view bytes) {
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
