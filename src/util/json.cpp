#include "util/json.hpp"

#include <utility>
#include <vector>

namespace velto::util {

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_pretty_json_text(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<Json, std::string> parse_json(std::string_view text) {
  // The parser reports each array and object as it starts, with the number of containers open
  // around it; one that would nest too deep is discarded, so nothing inside it is ever built.
  bool too_deep = false;
  const Json::parser_callback_t refuse_deeper = [&too_deep](int depth, Json::parse_event_t event,
                                                            Json& /*parsed*/) {
    const bool starts =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (starts && static_cast<std::size_t>(depth) >= kMaxJsonLevels) too_deep = true;
    return !too_deep;
  };
  Json value = Json::parse(text, refuse_deeper, /*allow_exceptions=*/false);
  if (too_deep)
    return std::unexpected("nested deeper than " + std::to_string(kMaxJsonLevels) + " levels");
  if (value.is_discarded()) return std::unexpected(std::string("not JSON"));
  return value;
}

bool nested_deeper_than(const Json& value, std::size_t levels) {
  // Containers still to look into, with their own level.
  std::vector<std::pair<const Json*, std::size_t>> pending;
  if (value.is_structured()) pending.emplace_back(&value, 1);
  while (!pending.empty()) {
    const auto [container, level] = pending.back();
    pending.pop_back();
    if (level > levels) return true;
    for (const Json& element : *container) {
      if (element.is_structured()) pending.emplace_back(&element, level + 1);
    }
  }
  return false;
}

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace velto::util
