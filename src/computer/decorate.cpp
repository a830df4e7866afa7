#include "computer/decorate.hpp"

#include "computer/bridge.hpp"
#include "computer/macos/after_state.hpp"
#include "computer/state.hpp"
#include "computer/vision/capture.hpp"

namespace velto::computer {

JsonResult with_state_after(const AppHandle& app, JsonResult outcome) {
  if (!outcome) return outcome;
  settle(300);
  auto state = on_main(app, [] { return macos::after_state(); });
  if (state && outcome->is_object()) (*outcome)["after"] = std::move(*state);
  return outcome;
}

JsonResult with_screenshot_after(const AppHandle& app, const std::string& app_name,
                                 JsonResult outcome) {
  if (!outcome) return outcome;
  settle(400);
  // Only a window of the app that was approved and acted on.
  auto captured =
      blocking([app_name] { return vision::capture(app_name, vision::WindowMatch::OwnedBy); });
  if (!captured) return outcome;
  *app.state<ComputerState>().last_shot.lock() = std::move(captured->shot);
  if (outcome->is_object()) {
    const util::Json& shot = captured->value;
    const auto copy = [&shot](const char* key) {
      return shot.contains(key) ? shot[key] : util::Json(nullptr);
    };
    util::Json& value = *outcome;
    value["image"] = copy("image");
    value["width"] = copy("width");
    value["height"] = copy("height");
    value["after"] =
        "The attached screenshot shows the window AFTER this action. Check it before the next "
        "step.";
  }
  return outcome;
}

}  // namespace velto::computer
