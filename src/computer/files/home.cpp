#include "computer/files/home.hpp"

#include <cstdlib>
#include <memory>

#include "util/text.hpp"

namespace velto::computer::files::detail {
namespace {

constexpr std::string_view kOutside = "Only files inside the user's home folder are allowed.";
constexpr std::string_view kPrivate =
    "That location is private (hidden files, app data or credentials) and is not allowed.";

bool private_name(std::string_view name) {
  const std::string lower = lower_name(name);
  return lower.starts_with('.') || lower == "library" || lower == "appdata";
}

}  // namespace

std::optional<std::string> home_folder() {
  // An empty value is treated as unset: an empty home folder would contain every path.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> canonical_home() {
  auto home = home_folder();
  if (!home) return std::nullopt;
  if (auto real = canonical(*home)) return real;
  return home;
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') out.push_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = end + 1;
  }
  return out;
}

std::optional<std::size_t> within(const std::vector<std::string_view>& path,
                                  const std::vector<std::string_view>& home) {
  if (path.size() < home.size()) return std::nullopt;
  for (std::size_t i = 0; i < home.size(); ++i) {
    if (path[i] != home[i]) return std::nullopt;
  }
  return home.size();
}

Result<std::size_t> inside_home(const std::vector<std::string_view>& path,
                                const std::vector<std::string_view>& home) {
  const auto depth = within(path, home);
  if (!depth) return std::unexpected(ComputerError::message_only(std::string(kOutside)));
  for (std::size_t i = *depth; i < path.size(); ++i) {
    if (private_name(path[i])) {
      return std::unexpected(ComputerError::message_only(std::string(kPrivate)));
    }
  }
  return *depth;
}

std::string lower_name(std::string_view name) {
  return util::lowercase(util::decode_lossy(name));
}

bool pruned_lower(std::string_view lower) {
  return lower.starts_with('.') || lower == "node_modules" || lower == "library" ||
         lower == "appdata";
}

}  // namespace velto::computer::files::detail
