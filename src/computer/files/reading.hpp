#pragma once
// Reading the text of one file under the home folder. Blocks; callers run it off the main
// thread.
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// The text of one file: plain text, .docx, .pptx, spreadsheets and PDF.
[[nodiscard]] JsonResult read(std::string_view raw);

}  // namespace velto::computer::files
