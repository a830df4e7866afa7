#pragma once
// Paths of the system's command-line tools that the program starts as child processes.
#include <string>

namespace platform::programs {

// The AppleScript runner: /usr/bin/osascript, or the path in VELTO_OSASCRIPT when that is set.
std::string osascript();
// The Shortcuts tool: /usr/bin/shortcuts, or the path in VELTO_SHORTCUTS when that is set.
std::string shortcuts();
// The program's PDF reader: velto-pdf-reader beside the running executable, or the path in
// VELTO_PDF_READER when that is set.
std::string pdf_reader();

}  // namespace platform::programs
