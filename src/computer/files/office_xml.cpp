// The text of an Office XML part held whole in memory, through the same scanner that reads
// parts as they inflate.
#include "computer/files/office_xml.hpp"

#include "computer/files/office_text_scanner.hpp"

namespace velto::computer::files {

std::string office_xml_text(std::string_view xml, std::string_view tag,
                            std::string_view paragraph_end) {
  std::string out;
  detail::OfficeTextScanner scanner(tag, paragraph_end, out, std::string::npos);
  scanner.feed(xml);
  scanner.finish();
  return out;
}

}  // namespace velto::computer::files
