// Accessibility over the sim desktop: reference counting, the application and system-wide
// elements, sets and actions as the scene allows them, and the trust check.
#include <gtest/gtest.h>

#include "platform/ax.hpp"
#include "sim_fixture.hpp"

namespace platform::sim {
namespace {

using ax::Error;

class SimAx : public FormScene {};

TEST_F(SimAx, RetainsAndReleasesBalance) {
  EXPECT_EQ(outstanding_references(), 0);
  {
    auto app = ax::create_application(700);
    EXPECT_EQ(outstanding_references(), 1);
    auto windows = ax::copy_attribute_value(app, "AXWindows");
    ASSERT_TRUE(windows.has_value());
    EXPECT_EQ(outstanding_references(), 2);
    auto copy = app;
    EXPECT_EQ(outstanding_references(), 3);
  }
  EXPECT_EQ(outstanding_references(), 0);
  EXPECT_EQ(over_releases(), 0);

  auto system = ax::create_system_wide();
  ax::ElementRef raw = system.get();
  ax::release(ax::retain(raw));
  EXPECT_EQ(outstanding_references(), 1);
  ax::release(raw);  // releases the reference that `system` still owns
  EXPECT_EQ(outstanding_references(), 0);
  EXPECT_EQ(ax::copy_attribute_value(system, "AXRole").error(), Error::InvalidElement);
  EXPECT_EQ(stale_uses(), 1);
  ax::release(ax::retain(raw));
  ax::release(raw);
  EXPECT_EQ(over_releases(), 1);
  ax::retain(raw);  // balances what `system` releases when it ends
}

TEST_F(SimAx, ApplicationAndSystemWideElementsExposeFocusAndWindows) {
  auto app = ax::create_application(700);
  auto focused_window = ax::copy_attribute_value(app, "AXFocusedWindow");
  ASSERT_TRUE(focused_window.has_value());
  EXPECT_EQ(std::get<ax::Element>(focused_window->data), element("form"));
  auto windows = ax::copy_attribute_value(app, "AXWindows");
  ASSERT_TRUE(windows.has_value());
  ASSERT_EQ(std::get<ax::ValueArray>(windows->data).size(), 1u);
  EXPECT_EQ(std::get<std::string>(ax::copy_attribute_value(app, "AXRole")->data), "AXApplication");
  auto window_title = ax::copy_attribute_value(element("form"), "AXTitle");
  EXPECT_EQ(std::get<std::string>(window_title->data), "Sign up");

  auto mail = ax::create_application(600);
  EXPECT_EQ(ax::copy_attribute_value(mail, "AXFocusedWindow").error(), Error::NoValue);
  auto gone = ax::create_application(4242);
  EXPECT_EQ(ax::copy_attribute_value(gone, "AXWindows").error(), Error::CannotComplete);

  auto system = ax::create_system_wide();
  auto focused_app = ax::copy_attribute_value(system, "AXFocusedApplication");
  ASSERT_TRUE(focused_app.has_value());
  EXPECT_EQ(std::get<ax::Element>(focused_app->data), app);
  auto focused = ax::copy_attribute_value(system, "AXFocusedUIElement");
  ASSERT_TRUE(focused.has_value());
  EXPECT_EQ(id_of(std::get<ax::Element>(focused->data)), "email");

  auto children = ax::copy_attribute_value(element("form"), "AXChildren");
  ASSERT_TRUE(children.has_value());
  const auto& items = std::get<ax::ValueArray>(children->data);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(id_of(std::get<ax::Element>(items[1].data)), "send");
  EXPECT_EQ(ax::copy_attribute_value(element("send"), "AXChildren").error(),
            Error::AttributeUnsupported);
}

TEST_F(SimAx, SetsAndActionsFollowTheScene) {
  EXPECT_EQ(ax::set_attribute_value(element("notes"), "AXFocused", {true}), Error::Success);
  EXPECT_EQ(focused_element(), "notes");
  EXPECT_EQ(attribute("email", "AXFocused"), nlohmann::json(false));
  EXPECT_EQ(attribute("notes", "AXFocused"), nlohmann::json(true));

  EXPECT_EQ(ax::set_attribute_value(element("send"), "AXTitle", {std::string("Go")}),
            Error::AttributeUnsupported);
  EXPECT_EQ(ax::set_attribute_value(element("caption"), "AXFocused", {true}),
            Error::AttributeUnsupported);
  EXPECT_EQ(attribute("send", "AXTitle"), nlohmann::json("Send"));

  auto app = ax::create_application(700);
  EXPECT_EQ(ax::set_attribute_value(app, "AXManualAccessibility", {true}), Error::Success);
  EXPECT_EQ(std::get<bool>(ax::copy_attribute_value(app, "AXManualAccessibility")->data), true);
  EXPECT_EQ(ax::set_messaging_timeout(app, 3.0f), Error::Success);
  EXPECT_EQ(messaging_timeout(700), 3.0f);

  clear_event_log();
  EXPECT_EQ(ax::perform_action(element("send"), "AXPress"), Error::Success);
  EXPECT_EQ(ax::perform_action(element("send"), "AXShowMenu"), Error::CannotComplete);
  EXPECT_EQ(ax::perform_action(element("email"), "AXPress"), Error::ActionUnsupported);
  const auto log = event_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            (nlohmann::json{{"type", "action"}, {"action", "AXPress"}, {"element", "send"}}));
}

TEST_F(SimAx, UntrustedCallsAreRefusedAndAPromptCanGrantTrust) {
  ASSERT_TRUE(load_scene_text(R"({"accessibility_trusted": false, "trust_on_prompt": true,
                                  "apps": [{"name": "A", "pid": 9}]})")
                  .has_value());
  auto app = ax::create_application(9);
  EXPECT_EQ(ax::copy_attribute_value(app, "AXRole").error(), Error::APIDisabled);
  EXPECT_FALSE(ax::is_process_trusted(false));
  EXPECT_EQ(accessibility_prompts(), 0);
  EXPECT_FALSE(ax::is_process_trusted(true));
  EXPECT_EQ(accessibility_prompts(), 1);
  EXPECT_TRUE(ax::is_process_trusted(false));
  EXPECT_TRUE(ax::copy_attribute_value(app, "AXRole").has_value());
}

TEST_F(SimAx, ReferencesOfAnEarlierSceneGoStale) {
  auto email = element("email");
  reset();
  EXPECT_EQ(outstanding_references(), 0);
  EXPECT_EQ(ax::copy_attribute_value(email, "AXValue").error(), Error::InvalidElement);
  email = {};
  EXPECT_EQ(over_releases(), 0);
}

}  // namespace
}  // namespace platform::sim
