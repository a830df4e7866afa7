#pragma once
// Actions on the elements of the latest snapshot and on the keyboard focus. Main thread only;
// click and type_text run under the caller's snapshot lock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "computer/error.hpp"
#include "computer/last_snapshot.hpp"
#include "platform/ax.hpp"

namespace velto::computer::macos {

enum class Button { Left, Right };

// Right: the element's menu (AXShowMenu); double: two synthesized left clicks at its centre;
// else AXPress. A refused accessibility action falls back to a synthesized click. A synthesized
// click is made only while the snapshot's app is in front.
[[nodiscard]] JsonResult click(const Snapshot& snapshot, std::uint32_t ref, bool right,
                               bool double_click);
// Moves the pointer to the element's centre and clicks (twice, 60 ms apart, for a double).
[[nodiscard]] Result<void> click_center_with(const platform::ax::Element& element, Button button,
                                             bool double_click);
// Focuses the ref's element (when given) and types into whatever has the focus; refuses
// secure fields.
[[nodiscard]] JsonResult type_text(const Snapshot& snapshot, std::optional<std::uint32_t> ref,
                                   std::string_view text, bool submit);
// Presses a key combination; one that can enter text is refused into a secure field.
[[nodiscard]] JsonResult press_keys(std::string_view spec);

}  // namespace velto::computer::macos
