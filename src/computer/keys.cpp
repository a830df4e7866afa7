#include "computer/keys.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "util/quoted.hpp"
#include "util/text.hpp"

namespace velto::computer::keys {
namespace {

using Name = std::pair<std::string_view, std::variant<Modifier, NamedKey>>;

constexpr std::array kNames = {
    Name{"cmd", Modifier::Command},       Name{"command", Modifier::Command},
    Name{"meta", Modifier::Command},      Name{"super", Modifier::Command},
    Name{"win", Modifier::Command},       Name{"ctrl", Modifier::Control},
    Name{"control", Modifier::Control},   Name{"shift", Modifier::Shift},
    Name{"alt", Modifier::Option},        Name{"opt", Modifier::Option},
    Name{"option", Modifier::Option},     Name{"up", NamedKey::UpArrow},
    Name{"down", NamedKey::DownArrow},    Name{"left", NamedKey::LeftArrow},
    Name{"right", NamedKey::RightArrow},  Name{"home", NamedKey::Home},
    Name{"end", NamedKey::End},           Name{"pageup", NamedKey::PageUp},
    Name{"pagedown", NamedKey::PageDown}, Name{"enter", NamedKey::Return},
    Name{"return", NamedKey::Return},     Name{"space", NamedKey::Space},
    Name{"tab", NamedKey::Tab},           Name{"esc", NamedKey::Escape},
    Name{"escape", NamedKey::Escape},     Name{"delete", NamedKey::ForwardDelete},
    Name{"del", NamedKey::ForwardDelete}, Name{"backspace", NamedKey::Backspace},
};

std::optional<std::variant<Modifier, NamedKey>> lookup(std::string_view part) {
  for (const auto& [name, meaning] : kNames) {
    if (name == part) return meaning;
  }
  return std::nullopt;
}

bool holds(const Combination& combination, Modifier modifier) {
  return std::ranges::find(combination.modifiers, modifier) != combination.modifiers.end();
}

}  // namespace

bool enters_text(const Combination& combination) {
  if (combination.modifiers.empty()) return true;
  const auto* character = std::get_if<char32_t>(&combination.key);
  if (character && *character == U'v' && holds(combination, Modifier::Command)) return true;
  if (character && *character == U'y' && holds(combination, Modifier::Control)) return true;
  const bool types = character || combination.key == Key(NamedKey::Space);
  const bool shift_or_option_only = std::ranges::all_of(combination.modifiers, [](Modifier m) {
    return m == Modifier::Shift || m == Modifier::Option;
  });
  return types && shift_or_option_only;
}

Result<Combination> parse(std::string_view spec) {
  std::vector<Modifier> modifiers;
  std::optional<Key> key;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = spec.find('+', start);
    const std::string part = util::lowercase(
        util::trim(spec.substr(start, plus == std::string_view::npos ? plus : plus - start)));
    if (auto meaning = lookup(part)) {
      if (auto* modifier = std::get_if<Modifier>(&*meaning)) {
        modifiers.push_back(*modifier);
      } else {
        key = std::get<NamedKey>(*meaning);
      }
    } else if (!part.empty() && util::char_count(part) == 1) {
      key = util::to_u32(part).front();
    } else {
      return std::unexpected(
          ComputerError::message_only("Unknown key \"" + util::quoted(part) + "\"."));
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return std::unexpected(ComputerError::message_only("No key given."));
  return Combination{std::move(modifiers), *key};
}

}  // namespace velto::computer::keys
