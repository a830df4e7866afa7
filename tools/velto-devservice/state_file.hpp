#pragma once
// The service's data folder, kept for the user alone, and the file in it that carries the
// service's state across its starts (state.json): the registered computers and their sessions,
// whose tokens it holds by their digests only. The file is replaced whole on each change.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "service_state.hpp"

namespace velto::devservice {

inline constexpr const char* kStateFileName = "state.json";

// The version of the file's form; a file of another version is set aside.
inline constexpr int kStateFileVersion = 1;

// Makes the folder (and its parents) when missing; the folder itself is then made, or kept,
// readable by its owner alone. A path that is not a folder, is a symbolic link or belongs to
// another user is refused, and nothing is made in it.
[[nodiscard]] std::expected<void, std::string> prepare_data_folder(
    const std::filesystem::path& dir);

class StateFile {
 public:
  explicit StateFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // The kept state; none when there is no file. The error says why the file cannot be used,
  // following "the file": "is not JSON", "belongs to another user", ...
  [[nodiscard]] std::expected<std::optional<KeptState>, std::string> load() const;
  // Renames whatever stands at the path to "<name>.set-aside-<UTC time>" beside it; that name.
  [[nodiscard]] std::expected<std::filesystem::path, std::string> set_aside() const;
  // Replaces the file with this state, readable by the user alone.
  [[nodiscard]] std::expected<void, std::string> save(const KeptState& state) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velto::devservice
