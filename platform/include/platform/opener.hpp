#pragma once
// The system's "open" command: what to start to open an app by name, a web address or a path.
// The caller starts the program (searched on PATH when it has no "/") and waits for it; a
// normal exit with status 0 means the target was opened.
#include <string>
#include <string_view>
#include <vector>

namespace platform::opener {

struct Invocation {
  std::string program;
  std::vector<std::string> args;
};

// Opens the app with that name (macOS: open -a NAME).
Invocation for_app(std::string_view name);
// Opens a web address in the default browser (macOS: open URL).
Invocation for_url(std::string_view url);
// Opens a file or folder with its default app (macOS: open PATH).
Invocation for_path(std::string_view path);

}  // namespace platform::opener
