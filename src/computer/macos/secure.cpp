#include "computer/macos/secure.hpp"

#include "computer/macos/attributes.hpp"

namespace velto::computer::macos {

namespace {
constexpr std::string_view kSecure = "AXSecureTextField";
}

bool is_secure_role(const platform::ax::Element& element, std::string_view role) {
  return role == kSecure || string_attr(element, "AXSubrole") == kSecure;
}

bool is_secure(const platform::ax::Element& element) {
  return is_secure_role(element, string_attr(element, "AXRole").value_or(""));
}

bool focused_is_secure() {
  const Element system = platform::ax::create_system_wide();
  auto focused = element_attr(system, "AXFocusedUIElement");
  return focused && is_secure(*focused);
}

}  // namespace velto::computer::macos
