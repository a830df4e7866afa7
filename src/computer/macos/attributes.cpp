#include "computer/macos/attributes.hpp"

#include "util/text.hpp"

namespace velto::computer::macos {

namespace ax = platform::ax;

std::optional<ax::Value> copy_attr(const Element& element, std::string_view name) {
  auto value = ax::copy_attribute_value(element, name);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::string> string_attr(const Element& element, std::string_view name) {
  auto value = copy_attr(element, name);
  if (!value) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&value->data)) {
    if (util::is_blank(*text)) return std::nullopt;
    return std::move(*text);
  }
  if (auto* integer = std::get_if<std::int64_t>(&value->data)) {
    return number_text(static_cast<double>(*integer));
  }
  if (auto* real = std::get_if<double>(&value->data)) return number_text(*real);
  return std::nullopt;
}

std::optional<bool> bool_attr(const Element& element, std::string_view name) {
  auto value = copy_attr(element, name);
  if (!value) return std::nullopt;
  if (auto* flag = std::get_if<bool>(&value->data)) return *flag;
  return std::nullopt;
}

std::optional<Element> element_attr(const Element& element, std::string_view name) {
  auto value = copy_attr(element, name);
  if (!value) return std::nullopt;
  if (auto* found = std::get_if<Element>(&value->data); found && *found) return std::move(*found);
  return std::nullopt;
}

std::vector<Element> children(const Element& element) {
  std::vector<Element> out;
  auto value = copy_attr(element, "AXChildren");
  if (!value) return out;
  auto* items = std::get_if<ax::ValueArray>(&value->data);
  if (!items) return out;
  for (ax::Value& item : *items) {
    if (auto* child = std::get_if<Element>(&item.data); child && *child) {
      out.push_back(std::move(*child));
    }
  }
  return out;
}

}  // namespace velto::computer::macos
