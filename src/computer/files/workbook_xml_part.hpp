#pragma once
// One XML part of a ZIP-based workbook, parsed in place.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "computer/files/zip_archive.hpp"

namespace velto::computer::files::detail {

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
  return part;
}

}  // namespace velto::computer::files::detail
