#pragma once
// Readers that turn accessibility attributes into plain values. A failed, timed-out or
// unexpected attribute reads as missing; the readers never fail.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/macos/attribute_text.hpp"
#include "platform/ax.hpp"

namespace velto::computer::macos {

using platform::ax::Element;

// The owned attribute value, or none when the copy fails.
std::optional<platform::ax::Value> copy_attr(const Element& element, std::string_view name);
// A non-blank string (untrimmed) or a number written as text; anything else none.
std::optional<std::string> string_attr(const Element& element, std::string_view name);
// A boolean value; none when missing or of another kind.
std::optional<bool> bool_attr(const Element& element, std::string_view name);
// An element-valued attribute (AXFocusedWindow, AXFocusedUIElement, ...); none otherwise.
std::optional<Element> element_attr(const Element& element, std::string_view name);
// AXChildren in array order, each owned by the caller; empty when missing or not an array.
std::vector<Element> children(const Element& element);

}  // namespace velto::computer::macos
