#pragma once
// Pointer input at positions read off the latest screenshot: a click, a drag along a path and
// a scroll. Each runs on the main thread, opens its own input device and works on a private
// copy of the screenshot geometry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "computer/args.hpp"
#include "computer/error.hpp"
#include "computer/last_shot.hpp"

namespace velto::computer::vision {

// Clicks (twice, 60 ms apart, when `double_click`) at the screenshot pixel (x, y).
// Result: button, clickedAt (the pixel as passed in), double.
[[nodiscard]] JsonResult click_at(const LastShot& shot, bool right, bool double_click, double x,
                                  double y);

// Presses the left button at the first point, moves through the others in steps of at most 6
// points with 6 ms after each, and releases. Result: dragged (the number of points).
[[nodiscard]] JsonResult drag(const LastShot& shot, const std::vector<ScreenPixel>& points);

// Scrolls 1 to 30 lines "up", "down", "left" or "right", first moving the pointer to the
// point when both a shot and a point are given. Result: amount, scrolled.
[[nodiscard]] JsonResult scroll(const std::optional<LastShot>& shot,
                                const std::optional<ScreenPixel>& point, std::string_view direction,
                                std::int32_t amount);

// An error of the input library as the agent sees it: its text, no code.
ComputerError input_err(std::string error);

}  // namespace velto::computer::vision
