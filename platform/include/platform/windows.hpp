#pragma once
// The window server (CoreGraphics): the on-screen window list with its window descriptions, the
// picture of one window, and the screen-capture grant.
#include <sys/types.h>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace platform::windows {

// A rectangle in screen points (all displays together, origin at the top-left corner of the
// main display).
struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// One window description of the window list (a CGWindowList dictionary). Each key that the
// description lacks is none.
struct WindowInfo {
  std::optional<std::int64_t> number;         // kCGWindowNumber
  std::optional<std::int64_t> owner_pid;      // kCGWindowOwnerPID
  std::optional<std::string> owner_name;      // kCGWindowOwnerName
  std::optional<std::string> name;            // kCGWindowName (the title)
  std::optional<Bounds> bounds;               // kCGWindowBounds
  std::optional<std::int64_t> layer;          // kCGWindowLayer
  std::optional<std::int64_t> sharing_state;  // kCGWindowSharingState (0 none, 1 read-only, ...)
  std::optional<bool> on_screen;              // kCGWindowIsOnscreen
  // Whether the window sits minimized in the Dock (asked of the window's accessibility element
  // on a Mac; part of the description here so that one listing answers it).
  std::optional<bool> minimized;
};

// CGWindowListCopyWindowInfo with kCGWindowListOptionOnScreenOnly |
// kCGWindowListExcludeDesktopElements and kCGNullWindowID: the on-screen windows from front to
// back, or the error text when the list cannot be copied.
[[nodiscard]] std::expected<std::vector<WindowInfo>, std::string> copy_window_info();

// A picture as 8-bit RGBA, rows from the top, 4 * width bytes per row.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// CGWindowListCreateImage over the window's bounds with kCGWindowListOptionIncludingWindow and
// the window number: the one window at its display's pixel resolution (two pixels per point on
// a Retina display), or the error text.
[[nodiscard]] std::expected<Image, std::string> create_image(std::int64_t window_number);

// CGPreflightScreenCaptureAccess: whether screen recording is granted.
bool preflight_screen_capture_access();
// CGRequestScreenCaptureAccess: asks the system to show its Screen Recording prompt; answers
// whether the grant is there.
bool request_screen_capture_access();

}  // namespace platform::windows
