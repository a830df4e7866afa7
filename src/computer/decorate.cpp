#include "computer/decorate.hpp"

#include "computer/bridge.hpp"
#include "computer/macos/after_state.hpp"

namespace velto::computer {

JsonResult with_state_after(const AppHandle& app, JsonResult outcome) {
  if (!outcome) return outcome;
  settle(300);
  auto state = on_main(app, [] { return macos::after_state(); });
  if (state && outcome->is_object()) (*outcome)["after"] = std::move(*state);
  return outcome;
}

}  // namespace velto::computer
