// A small scanner for the text of Office XML parts. It is deliberately not an XML parser: it
// collects the text runs of one tag and marks paragraph ends, and nothing else.
#include "computer/files/office_xml.hpp"

#include <array>
#include <utility>

namespace velto::computer::files {
namespace {

// Replaces every occurrence of `from` by `to`, left to right.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (; at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  out.append(text, done);
  text = std::move(out);
}

// The five named entities, each decoded once over the whole run; "&amp;" comes last so that
// decoding goes one level deep only.
void append_run(std::string& out, std::string_view run) {
  if (run.find('&') == std::string_view::npos) {
    out += run;
    return;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities = {{
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&apos;", "'"},
      {"&amp;", "&"},
  }};
  std::string text(run);
  for (const auto& [from, to] : kEntities) replace_all(text, from, to);
  out += text;
}

}  // namespace

std::string office_xml_text(std::string_view xml, std::string_view tag,
                            std::string_view paragraph_end) {
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  // Both patterns begin with "<" in every use, so the scan can jump from one "<" to the next; a
  // paragraph end that begins otherwise makes it look at every character.
  const bool jump = paragraph_end.empty() || paragraph_end.front() == '<';
  std::string out;
  std::size_t i = 0;
  while (i < xml.size()) {
    if (jump) {
      i = xml.find('<', i);
      if (i == std::string_view::npos) break;
    }
    const std::string_view rest = xml.substr(i);
    if (!paragraph_end.empty() && rest.starts_with(paragraph_end)) {
      out += '\n';
      i += paragraph_end.size();
      continue;
    }
    if (rest.size() > open.size() && rest.starts_with(open) &&
        (rest[open.size()] == '>' || rest[open.size()] == ' ')) {
      const std::size_t gt = xml.find('>', i + open.size());
      if (gt == std::string_view::npos) break;
      const std::size_t end = xml.find(close, gt + 1);
      if (end == std::string_view::npos) break;
      append_run(out, xml.substr(gt + 1, end - gt - 1));
      i = end + close.size();
      continue;
    }
    ++i;
  }
  return out;
}

}  // namespace velto::computer::files
