#pragma once
// Accessibility (ApplicationServices AXUIElement) as the system code sees it: counted element
// references, typed attribute values, attribute writes, actions and the trust check.
#include <sys/types.h>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::ax {

// An opaque element reference (AXUIElementRef); counted by retain and release.
struct OpaqueElement;
using ElementRef = OpaqueElement*;

ElementRef retain(ElementRef element);  // CFRetain
void release(ElementRef element);       // CFRelease

// An owned element reference: holds one retain while it lives.
class Element {
 public:
  Element() = default;
  // Takes over a reference the caller already owns (a "create" or "copy" result).
  static Element adopt(ElementRef raw) { return Element(raw); }
  // Retains a reference the caller does not own.
  static Element retained(ElementRef raw) { return Element(raw ? retain(raw) : nullptr); }

  Element(const Element& other) : raw_(other.raw_ ? retain(other.raw_) : nullptr) {}
  Element(Element&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
  Element& operator=(Element other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~Element() {
    if (raw_) release(raw_);
  }

  ElementRef get() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  bool operator==(const Element& other) const { return raw_ == other.raw_; }

 private:
  explicit Element(ElementRef raw) : raw_(raw) {}
  ElementRef raw_ = nullptr;
};

struct Point {
  double x = 0;
  double y = 0;
};
struct Size {
  double width = 0;
  double height = 0;
};
// A value of a type the system's readers do not handle.
struct OtherValue {};

struct Value;
using ValueArray = std::vector<Value>;

// An attribute value (CFTypeRef): text, integer or floating-point number, boolean, point,
// size, element, array, or something else.
struct Value {
  std::variant<std::string, std::int64_t, double, bool, Point, Size, Element, ValueArray,
               OtherValue>
      data;
};

// AXError codes that the system code tells apart.
enum class Error {
  Success,
  Failure,
  IllegalArgument,
  InvalidElement,
  CannotComplete,  // also the answer of a messaging time-out
  AttributeUnsupported,
  ActionUnsupported,
  NoValue,
  APIDisabled,
};

// AXUIElementCopyAttributeValue: an owned value, or the error.
[[nodiscard]] std::expected<Value, Error> copy_attribute_value(const Element& element,
                                                               std::string_view name);
// AXUIElementSetAttributeValue.
Error set_attribute_value(const Element& element, std::string_view name, const Value& value);
// AXUIElementPerformAction.
Error perform_action(const Element& element, std::string_view action);
// AXUIElementSetMessagingTimeout.
Error set_messaging_timeout(const Element& element, float seconds);
// AXUIElementCreateSystemWide and AXUIElementCreateApplication: owned references.
Element create_system_wide();
Element create_application(pid_t pid);
// AXIsProcessTrustedWithOptions with the prompt option.
bool is_process_trusted(bool prompt);

}  // namespace platform::ax
