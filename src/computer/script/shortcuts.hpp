#pragma once
// Shortcuts: running one by name with an optional input, and listing them.
#include <optional>
#include <string>

#include "computer/error.hpp"

namespace velto::computer::script {

// Runs the Shortcut in a fresh folder "velto-shortcut-<UUID>" of the temporary directory that
// holds its input and output files and is removed after the run, whatever its result.
// Success: {"ok": true, "output": the output file's text, "shortcut": name}.
[[nodiscard]] JsonResult run_shortcut(const std::string& name,
                                      const std::optional<std::string>& input);

// {"shortcuts": [names]}: the non-blank lines of the tool's list, as they are.
[[nodiscard]] JsonResult list_shortcuts();

}  // namespace velto::computer::script
