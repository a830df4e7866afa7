#pragma once
// The targets of the action `open`: a web address, a path or an app name, and the system `open`
// command that opens one.
#include <string>
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer {

// What the action `open` opens.
struct OpenTarget {
  enum Kind { Url, Path, App };
  Kind kind = App;
  std::string text;
  bool operator==(const OpenTarget&) const = default;
};
// Tells a web address, a path (with "~/" expanded to the home folder) and an app name apart.
OpenTarget classify(std::string_view target);
// Runs the system `open` command on the target; it answers once the app has started (see
// platform::opener::launch).
[[nodiscard]] Result<void> open_with_os(const OpenTarget& target);

}  // namespace velto::computer
