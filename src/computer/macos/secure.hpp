#pragma once
// The secure-field guard: password fields are never typed into nor read.
#include <string_view>

#include "platform/ax.hpp"

namespace velto::computer::macos {

// AXRole or AXSubrole is "AXSecureTextField".
bool is_secure(const platform::ax::Element& element);
// The same test for an element whose AXRole was already read as `role`.
bool is_secure_role(const platform::ax::Element& element, std::string_view role);
// Whether the system-wide focused element is a secure field.
bool focused_is_secure();

}  // namespace velto::computer::macos
