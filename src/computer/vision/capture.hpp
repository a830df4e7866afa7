#pragma once
// The screenshot of one app window: the best-matching on-screen window of another app, fitted
// within 1280 x 1280, as Base64 JPEG, with the geometry that maps its pixels back to the screen.
// Runs on a blocking-pool worker; touches no shared state.
#include <cstdint>
#include <string>
#include <string_view>

#include "computer/error.hpp"
#include "computer/last_shot.hpp"
#include "computer/vision/window_pick.hpp"
#include "util/json.hpp"

namespace velto::computer::vision {

// The window a screenshot shows, chosen before it is taken so that the approval asked for is
// that of the app that owns it.
struct ChosenWindow {
  std::int64_t number = 0;
  std::string owner;  // the owning app's name as the window list reports it
};

struct Capture {
  util::Json value;  // app, height, image {base64, mimeType}, width, window
  LastShot shot;
};

// The window for `app`: with AppOrTitle an app name, part of one, or part of a window title;
// with OwnedBy an app's name. Fails with the coded "SCREEN_PERMISSION_MISSING" (after asking
// for the grant again), "Could not list windows: {}" or "No visible window for "{}". Open it
// first.".
[[nodiscard]] Result<ChosenWindow> choose_window(std::string_view app, WindowMatch match);
// The picture of that window. Fails with "Could not capture the window: {}" or "Could not
// encode the screenshot: {}".
[[nodiscard]] Result<Capture> capture(const ChosenWindow& window);
// choose_window, then capture.
[[nodiscard]] Result<Capture> capture(std::string_view app,
                                      WindowMatch match = WindowMatch::AppOrTitle);

}  // namespace velto::computer::vision
