// The scanner of Office XML parts, with the text tags and paragraph ends of .docx and .pptx.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "computer/files/office_xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  for (const auto& [tag, end] : {std::pair{"w:t", "</w:p>"}, std::pair{"a:t", "</a:p>"}}) {
    // Every character written comes from at least as many bytes read.
    if (velto::computer::files::office_xml_text(xml, tag, end).size() > xml.size()) {
      __builtin_trap();
    }
  }
  return 0;
}
