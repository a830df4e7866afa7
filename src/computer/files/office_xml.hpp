#pragma once
// The text of Office XML parts (.docx, .pptx).
#include <string>
#include <string_view>

namespace velto::computer::files {

// The text runs of an Office XML part: runs of the text tag, a line per paragraph end.
std::string office_xml_text(std::string_view xml, std::string_view tag,
                            std::string_view paragraph_end);

}  // namespace velto::computer::files
