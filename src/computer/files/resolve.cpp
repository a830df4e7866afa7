// Resolution of the agent's paths against the home folder. Every test runs on the canonical
// location, so a symbolic link is judged by where it points.
#include "computer/files/resolve.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "computer/files/home.hpp"
#include "util/os_error.hpp"
#include "util/quoted.hpp"
#include "util/text.hpp"

namespace velto::computer::files {
namespace {

ComputerError os_error(int error_number) {
  return ComputerError::message_only(util::os_error_text(error_number));
}

// Joins the home folder and the agent's text; an absolute remainder stands alone.
std::string build(const std::string& home, std::string_view text) {
  if (text.empty() || text == "~") return home;
  std::string_view rest = text;
  if (text.starts_with("~/") || text.starts_with("~\\")) {
    rest = text.substr(2);
  } else if (text.front() == '/') {
    return std::string(text);
  }
  if (!rest.empty() && rest.front() == '/') return std::string(rest);
  return home + "/" + std::string(rest);
}

std::string join(const std::vector<std::string_view>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (parts[i] == "/") {
      out = "/";
      continue;
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += parts[i];
  }
  return out;
}

// Drops ".", lets ".." remove the last name kept (nothing at the root), keeps the rest.
std::vector<std::string_view> fold(std::string_view path) {
  std::vector<std::string_view> kept;
  for (std::string_view part : detail::components(path)) {
    if (part == "..") {
      if (!kept.empty() && kept.back() != "/") kept.pop_back();
    } else {
      kept.push_back(part);
    }
  }
  return kept;
}

bool exists_following(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool exists_itself(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The canonical location of a folded path; for a missing path, its longest existing leading
// part in canonical form followed by the remaining names.
[[nodiscard]] Result<std::string> locate(const std::vector<std::string_view>& parts,
                                         bool must_exist) {
  std::string folded = join(parts, 0, parts.size());
  if (folded.empty()) folded = ".";
  if (exists_following(folded)) {
    auto real = detail::canonical(folded);
    if (!real) return std::unexpected(os_error(errno));
    return *real;
  }
  if (must_exist)
    return std::unexpected(ComputerError::message_only(
        "Not found: " + util::quoted(folded, util::kMaxQuotedPathChars)));
  for (std::size_t n = parts.size(); n > 0; --n) {
    std::string lead = join(parts, 0, n);
    if (!exists_itself(lead)) continue;
    auto real = detail::canonical(lead);
    if (!real) return std::unexpected(os_error(errno));
    std::string out = *real;
    for (std::size_t i = n; i < parts.size(); ++i) {
      if (out.empty() || out.back() != '/') out += '/';
      out += parts[i];
    }
    return out;
  }
  // Only a relative home folder that does not exist gets here.
  return folded;
}

}  // namespace

Result<ResolvedPath> resolve(std::string_view raw, bool must_exist) {
  const auto home = detail::home_folder();
  if (!home) return std::unexpected(ComputerError::message_only("Could not find the home folder."));
  const std::string_view trimmed = util::trim(raw);
  // The system would cut the path at a NUL byte, past every check made on the whole text.
  if (trimmed.find('\0') != std::string_view::npos) return std::unexpected(os_error(EINVAL));
  const std::string text = build(*home, trimmed);
  auto located = locate(fold(text), must_exist);
  if (!located) return std::unexpected(located.error());

  const std::string home_real = detail::canonical(*home).value_or(*home);
  const auto path_parts = detail::components(*located);
  const auto home_parts = detail::components(home_real);
  const auto depth = detail::inside_home(path_parts, home_parts);
  if (!depth) return std::unexpected(depth.error());
  std::string area = "~";
  if (*depth < path_parts.size()) area += "/" + util::decode_lossy(path_parts[*depth]);
  return ResolvedPath{std::filesystem::path(*located), std::move(area)};
}

std::string display(const std::filesystem::path& path) {
  const std::string& text = path.native();
  const auto home = detail::canonical_home();
  if (home) {
    const auto path_parts = detail::components(text);
    const auto home_parts = detail::components(*home);
    if (const auto depth = detail::within(path_parts, home_parts)) {
      return "~/" + util::decode_lossy(join(path_parts, *depth, path_parts.size()));
    }
  }
  return util::decode_lossy(text);
}

bool skip(std::string_view name) {
  return detail::pruned_lower(detail::lower_name(name));
}

Result<std::string> read_subject(std::string_view raw) {
  auto resolved = resolve(raw, false);
  if (!resolved) return std::unexpected(resolved.error());
  return "files in " + resolved->area;
}

Result<std::string> write_subject(std::string_view raw) {
  auto resolved = resolve(raw, false);
  if (!resolved) return std::unexpected(resolved.error());
  return "change files in " + resolved->area;
}

}  // namespace velto::computer::files
