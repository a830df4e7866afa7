#pragma once
// The screenshot of one app window: the best-matching on-screen window of another app, fitted
// within 1280 x 1280, as Base64 JPEG, with the geometry that maps its pixels back to the screen.
// Runs on a blocking-pool worker; touches no shared state.
#include <string_view>

#include "computer/error.hpp"
#include "computer/last_shot.hpp"
#include "util/json.hpp"

namespace velto::computer::vision {

struct Capture {
  util::Json value;  // app, height, image {base64, mimeType}, width, window
  LastShot shot;
};

// `app` is an app name, part of one, or part of a window title. Fails with the coded
// "SCREEN_PERMISSION_MISSING" (after asking for the grant again), "Could not list windows: {}",
// "No visible window for "{}". Open it first.", "Could not capture the window: {}" or
// "Could not encode the screenshot: {}".
[[nodiscard]] Result<Capture> capture(std::string_view app);

}  // namespace velto::computer::vision
