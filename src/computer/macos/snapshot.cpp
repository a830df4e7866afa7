#include "computer/macos/snapshot.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <utility>

#include "computer/macos/apps.hpp"
#include "computer/macos/attributes.hpp"
#include "computer/macos/frontmost.hpp"
#include "computer/macos/pause.hpp"
#include "computer/macos/secure.hpp"
#include "util/quoted.hpp"
#include "util/text.hpp"

namespace velto::computer::macos {
namespace {

namespace ax = platform::ax;

constexpr std::size_t kMaxListed = 400;
constexpr int kMaxExpandDepth = 39;  // children are queued down to depth 40
constexpr int kAccessibilityWaitMs = 600;

constexpr std::array<std::string_view, 19> kInteractive = {"AXButton",
                                                           "AXCheckBox",
                                                           "AXRadioButton",
                                                           "AXPopUpButton",
                                                           "AXMenuButton",
                                                           "AXMenuItem",
                                                           "AXMenuBarItem",
                                                           "AXComboBox",
                                                           "AXTextField",
                                                           "AXTextArea",
                                                           "AXSecureTextField",
                                                           "AXSearchField",
                                                           "AXSlider",
                                                           "AXIncrementor",
                                                           "AXLink",
                                                           "AXTab",
                                                           "AXRow",
                                                           "AXCell",
                                                           "AXDisclosureTriangle"};
constexpr std::array<std::string_view, 4> kInformational = {"AXStaticText", "AXImage", "AXHeading",
                                                            "AXValueIndicator"};

bool one_of(std::string_view role, auto const& roles) {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

std::optional<std::string> label_of(const Element& element) {
  for (std::string_view name : {"AXTitle", "AXDescription", "AXPlaceholderValue"}) {
    if (auto text = string_attr(element, name)) return text;
  }
  return std::nullopt;
}

std::string listing_line(std::uint32_t ref, const Element& element, std::string_view role,
                         const std::optional<std::string>& label,
                         const std::optional<std::string>& value) {
  std::string line = "[" + std::to_string(ref) + "] " + role_text(role);
  if (label) line += " \"" + clip(*label) + "\"";
  if (value) line += " = \"" + clip(*value) + "\"";
  if (bool_attr(element, "AXEnabled") == false) line += " (disabled)";
  if (bool_attr(element, "AXFocused") == true) line += " (focused)";
  return line;
}

// Asks the app to expose its whole tree; true when a setting was actually changed.
bool switch_on_accessibility(const Element& app) {
  bool changed = false;
  for (std::string_view name : {"AXManualAccessibility", "AXEnhancedUserInterface"}) {
    if (bool_attr(app, name) != true) {
      changed |= ax::set_attribute_value(app, name, ax::Value{true}) == ax::Error::Success;
    }
  }
  return changed;
}

}  // namespace

std::string role_text(std::string_view role) {
  while (role.starts_with("AX")) role.remove_prefix(2);
  return util::lowercase(role);
}

Result<RunningApp> snapshot_app(std::optional<std::string_view> app_name) {
  if (app_name) {
    if (auto app = find_app(*app_name)) return std::move(*app);
    return std::unexpected(ComputerError::message_only("App \"" + util::quoted(*app_name) +
                                                       "\" is not running. Open it with "
                                                       "user_computer_open first."));
  }
  if (auto front = frontmost_running_app()) return std::move(*front);
  return std::unexpected(ComputerError::message_only("No app is in front."));
}

JsonResult snapshot(const RunningApp& app, Snapshot& snapshot) {
  if (!is_trusted(true)) return std::unexpected(ComputerError::coded("PERMISSION_MISSING"));

  const Element app_element = ax::create_application(app.pid);
  ax::set_messaging_timeout(app_element, 3.0f);
  if (switch_on_accessibility(app_element)) pause_ms(kAccessibilityWaitMs);

  auto window = element_attr(app_element, "AXFocusedWindow");
  if (!window) window = element_attr(app_element, "AXMainWindow");
  if (!window) {
    return std::unexpected(ComputerError::message_only(app.name + " has no open window."));
  }
  const std::string title = string_attr(*window, "AXTitle").value_or("");

  std::deque<std::pair<Element, int>> queue;
  for (Element& child : children(*window)) queue.emplace_back(std::move(child), 1);

  std::map<std::uint32_t, Element> refs;
  std::string listing;
  std::uint32_t counter = 0;
  while (!queue.empty()) {
    auto [element, depth] = std::move(queue.front());
    queue.pop_front();
    // Once the cap is reached the rest of the queue is only released.
    if (refs.size() >= kMaxListed) continue;

    const std::string role = string_attr(element, "AXRole").value_or("");
    const auto label = label_of(element);
    const auto value =
        is_secure_role(element, role) ? std::nullopt : string_attr(element, "AXValue");
    const bool listable =
        one_of(role, kInteractive) || (one_of(role, kInformational) && (label || value));
    if (listable) {
      ++counter;
      if (!listing.empty()) listing += '\n';
      listing += listing_line(counter, element, role, label, value);
      refs.emplace(counter, element);
    }
    if (depth <= kMaxExpandDepth && refs.size() < kMaxListed) {
      for (Element& child : children(element)) queue.emplace_back(std::move(child), depth + 1);
    }
  }

  const bool truncated = refs.size() >= kMaxListed;
  snapshot.app = app.name;
  snapshot.refs = std::move(refs);
  return util::Json{{"app", app.name},
                    {"elements", std::move(listing)},
                    {"truncated", truncated},
                    {"window", title}};
}

}  // namespace velto::computer::macos
