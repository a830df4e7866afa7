#pragma once
// One XML part of a ZIP-based workbook, parsed in place.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "computer/files/zip_archive.hpp"

namespace velto::computer::files::detail {

// Elements may nest this deep; a part nested deeper is refused, so that walking it can never
// exhaust the stack. Office software nests a few dozen levels.
constexpr std::size_t kMaxXmlDepth = 1000;

// Whether elements nest deeper than kMaxXmlDepth below the node, found without recursion.
inline bool nests_too_deep(const pugi::xml_node& root) {
  std::size_t depth = 0;
  pugi::xml_node node = root.first_child();
  if (node) depth = 1;
  while (node && node != root) {
    if (depth > kMaxXmlDepth) return true;
    if (pugi::xml_node first = node.first_child()) {
      node = first;
      ++depth;
      continue;
    }
    while (node != root && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (node != root) node = node.next_sibling();
  }
  return false;
}

struct XmlPart {
  std::string data;  // pugixml points into it
  pugi::xml_document doc;
};

// `options` are pugixml's parse options.
[[nodiscard]] inline std::expected<std::unique_ptr<XmlPart>, std::string> load_part(
    const ZipArchive& zip, std::string_view name, unsigned options = pugi::parse_default) {
  auto data = zip.read(name);
  if (!data) return std::unexpected(std::move(data.error()));
  auto part = std::make_unique<XmlPart>();
  part->data = std::move(*data);
  const pugi::xml_parse_result parsed =
      part->doc.load_buffer_inplace(part->data.data(), part->data.size(), options);
  if (!parsed) {
    return std::unexpected(std::string(name) + ": " + parsed.description() + " at offset " +
                           std::to_string(parsed.offset));
  }
  if (nests_too_deep(part->doc)) {
    return std::unexpected(std::string(name) + ": elements nest deeper than " +
                           std::to_string(kMaxXmlDepth) + " levels");
  }
  return part;
}

}  // namespace velto::computer::files::detail
