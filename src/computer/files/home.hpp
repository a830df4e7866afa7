#pragma once
// Home-folder and path-component helpers shared by the file actions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/error.hpp"

namespace velto::computer::files::detail {

// HOME, else USERPROFILE, read at every call; none when neither is set (or both are empty).
std::optional<std::string> home_folder();
// The canonical form of a path (all symbolic links resolved); none when it cannot be found.
std::optional<std::string> canonical(const std::string& path);
// The canonical home folder, its plain value when it cannot be canonicalised.
std::optional<std::string> canonical_home();

// Components of a path: "/" first for an absolute path, then every non-empty name except ".".
std::vector<std::string_view> components(std::string_view path);
// Whether `path` lies within `home` (the home folder itself included), component by component;
// gives the number of home components when it does.
std::optional<std::size_t> within(const std::vector<std::string_view>& path,
                                  const std::vector<std::string_view>& home);

// Judges a canonical path by the home-folder rules: it must lie within the canonical home folder
// and no component below it may be private. Gives the number of home components, or the refusal.
[[nodiscard]] Result<std::size_t> inside_home(const std::vector<std::string_view>& path,
                                              const std::vector<std::string_view>& home);

// Lower-cases a file name with full Unicode case mapping; invalid UTF-8 is read lossily.
std::string lower_name(std::string_view name);
// Whether a lower-cased file name is left out of listings and searches.
bool pruned_lower(std::string_view lower);

}  // namespace velto::computer::files::detail
