#pragma once
// Synthetic key presses and typed text, and the input device that the keyboard and pointer
// operations open for each operation.
#include <string_view>
#include <vector>

#include "computer/error.hpp"
#include "computer/keys.hpp"
#include "platform/input.hpp"

namespace velto::computer::keys {

// Opens the input device for one operation: "Input unavailable: {}" when it cannot be opened.
[[nodiscard]] Result<platform::input::Device> open_input();
// Presses the modifiers in order, clicks the key and releases the modifiers in reverse order.
[[nodiscard]] Result<void> press(const std::vector<Modifier>& modifiers, const Key& key);
// Types the text into whatever has the focus, then presses Return when `submit` is set.
[[nodiscard]] Result<void> type_text(std::string_view text, bool submit);

}  // namespace velto::computer::keys
