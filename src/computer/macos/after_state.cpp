#include "computer/macos/after_state.hpp"

#include "computer/macos/attributes.hpp"
#include "computer/macos/frontmost.hpp"
#include "computer/macos/secure.hpp"
#include "util/text.hpp"

namespace velto::computer::macos {
namespace {

constexpr std::size_t kMaxChars = 160;

// A long value keeps its end, where the latest typing is: "…" and the last 160 characters.
std::string keep_end(const std::string& value) {
  const std::size_t count = util::char_count(value);
  if (count <= kMaxChars) return value;
  const std::size_t skip = util::clip(value, count - kMaxChars).size();
  return "\u2026" + value.substr(skip);
}

util::Json focused_object(const Element& element) {
  const std::string role = string_attr(element, "AXRole").value_or("");
  auto label = string_attr(element, "AXTitle");
  if (!label) label = string_attr(element, "AXDescription");
  util::Json value = nullptr;
  if (!is_secure_role(element, role)) {
    if (auto text = string_attr(element, "AXValue")) value = keep_end(*text);
  }
  return {{"label", clip(label.value_or(""))}, {"role", role}, {"value", std::move(value)}};
}

}  // namespace

util::Json after_state() {
  const Element system = platform::ax::create_system_wide();
  std::optional<Element> window;
  if (auto application = element_attr(system, "AXFocusedApplication")) {
    window = element_attr(*application, "AXFocusedWindow");
  }
  const auto focused = element_attr(system, "AXFocusedUIElement");

  util::Json state = util::Json::object();
  const auto front = frontmost_app();
  state["front"] = front ? util::Json(*front) : util::Json(nullptr);
  if (window) state["window"] = string_attr(*window, "AXTitle").value_or("");
  if (focused) state["focused"] = focused_object(*focused);
  return state;
}

}  // namespace velto::computer::macos
