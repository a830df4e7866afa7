#include "computer/args.hpp"

#include <cmath>
#include <limits>

#include "util/text.hpp"

namespace velto::computer {

const util::Json* arg(const util::Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::optional<std::string_view> any_str_arg(const util::Json& args, std::string_view key) {
  const util::Json* value = arg(args, key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

std::optional<std::string_view> str_arg(const util::Json& args, std::string_view key) {
  auto text = any_str_arg(args, key);
  if (!text || util::is_blank(*text)) return std::nullopt;
  return text;
}

std::optional<double> num_arg(const util::Json& args, std::string_view key) {
  const util::Json* value = arg(args, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

bool flag_arg(const util::Json& args, std::string_view key) {
  const util::Json* value = arg(args, key);
  return value && value->is_boolean() && value->get<bool>();
}

Result<std::optional<std::uint32_t>> ref_arg(const util::Json& args) {
  const auto number = num_arg(args, "ref");
  if (!number) return std::nullopt;
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  // Also false for not-a-number; every whole number in range is exact as a double.
  if (!(*number >= 1.0 && *number <= kMax) || std::trunc(*number) != *number) {
    return std::unexpected(fail(kNotARef));
  }
  return static_cast<std::uint32_t>(*number);
}

bool button_is_right(const util::Json& args) {
  auto text = any_str_arg(args, "button");
  return text && *text == "right";
}

Result<std::vector<ScreenPixel>> points_arg(const util::Json& args) {
  const util::Json* path = arg(args, "path");
  if (!path || !path->is_array()) {
    return std::unexpected(
        ComputerError::message_only("path is required: [[x,y], [x,y], \u2026]."));
  }
  if (path->size() > 500) {
    return std::unexpected(ComputerError::message_only("path has more than 500 points."));
  }
  std::vector<ScreenPixel> points;
  points.reserve(path->size());
  for (const util::Json& point : *path) {
    if (!point.is_array() || point.size() != 2 || !point[0].is_number() || !point[1].is_number()) {
      return std::unexpected(ComputerError::message_only("Each path point must be [x, y]."));
    }
    points.push_back({point[0].get<double>(), point[1].get<double>()});
  }
  return points;
}

}  // namespace velto::computer
