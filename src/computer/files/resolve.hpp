#pragma once
// The home-folder rules of the file actions: every path is resolved against the user's home
// folder, which is the only place the agent may list, search, read or write, and never inside a
// private (hidden, Library or AppData) folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// A path that passed the home-folder rules.
struct ResolvedPath {
  std::filesystem::path path;  // absolute and canonical (existing part canonical, rest appended)
  std::string area;            // the area the user approves: "~", "~/Documents", "~/notes.txt"
};

// Resolves an agent's path text against the home folder. With must_exist, a missing path is
// refused with "Not found: {}".
[[nodiscard]] Result<ResolvedPath> resolve(std::string_view raw, bool must_exist);
// "~/" and the path below the home folder, else the full path.
std::string display(const std::filesystem::path& path);
// Whether listing and search leave out an entry of this name (hidden, node_modules, Library,
// AppData).
bool skip(std::string_view name);

// Approval subjects: "files in {area}" and "change files in {area}".
[[nodiscard]] Result<std::string> read_subject(std::string_view raw);
[[nodiscard]] Result<std::string> write_subject(std::string_view raw);

}  // namespace velto::computer::files
