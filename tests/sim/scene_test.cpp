// Scene loading: the documented example, every attribute value kind, and clear refusals.
#include <gtest/gtest.h>

#include "platform/ax.hpp"
#include "platform/windows.hpp"
#include "platform/workspace.hpp"
#include "sim/sim_desktop.hpp"

namespace platform::sim {
namespace {

using nlohmann::json;

TEST(SimScene, DocumentedExampleLoads) {
  ASSERT_TRUE(load_scene_file(VELTO_TEST_DATA_DIR "/sim/example.json").has_value());
  const auto apps = workspace::running_applications();
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].name, "Notes");
  EXPECT_EQ(apps[0].pid, 501);
  EXPECT_TRUE(apps[0].active);
  EXPECT_EQ(front_app(), "Notes");
  EXPECT_EQ(focused_element(), "name");
  EXPECT_EQ(attribute("name", "AXValue"), json("Ada"));
  EXPECT_EQ(attribute("name", "AXFocused"), json(true));
  EXPECT_EQ(attribute("main", "AXTitle"), json("Shopping"));

  auto list = windows::copy_window_info();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  const auto& w = list->front();
  EXPECT_EQ(w.number, 11);
  EXPECT_EQ(w.owner_pid, 501);
  EXPECT_EQ(w.owner_name, "Notes");
  EXPECT_EQ(w.name, "Shopping");
  EXPECT_EQ(w.layer, 0);
  EXPECT_EQ(w.sharing_state, 1);
  ASSERT_TRUE(w.bounds.has_value());
  EXPECT_EQ(w.bounds->x, 100);
  EXPECT_EQ(w.bounds->width, 800);
}

TEST(SimScene, MissingFileAndTextThatIsNotJsonAreRefused) {
  auto missing = load_scene_file("/nonexistent/scene.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("/nonexistent/scene.json"), std::string::npos);
  EXPECT_FALSE(load_scene_text("{ apps: ").has_value());
}

json one_element_scene(json attrs) {
  return {{"apps",
           {{{"name", "Form"},
             {"pid", 700},
             {"active", true},
             {"windows",
              {{{"id", "w"},
                {"number", 1},
                {"element",
                 {{"children", {{{"id", "probe"}, {"attrs", attrs}}, {{"id", "target"}}}}}}}}}}}}};
}

// Each value kind reads as its typed value and writes back to the same notation.
TEST(SimScene, AttributeValueKindsRoundTrip) {
  struct Case {
    const char* notation;
    std::size_t index;  // of the variant alternative
  };
  const Case cases[] = {
      {R"("Ada")", 0},
      {R"(42)", 1},
      {R"(-9223372036854775808)", 1},
      {R"(0.25)", 2},
      {R"(3.0)", 2},
      {R"(true)", 3},
      {R"({"point": [120.5, -4]})", 4},
      {R"({"size": [200, 24]})", 5},
      {R"({"ref": "target"})", 6},
      {R"(["a", 1, {"ref": "target"}])", 7},
      {R"({"other": true})", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notation);
    const json notation = json::parse(c.notation);
    ASSERT_TRUE(load_scene(one_element_scene({{"AXValue", notation}})).has_value());
    auto probe = element("probe");
    auto value = ax::copy_attribute_value(probe, "AXValue");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->data.index(), c.index);
    if (c.index == 6) {
      EXPECT_EQ(id_of(std::get<ax::Element>(value->data)), "target");
    }

    auto target = element("target");
    EXPECT_EQ(ax::set_attribute_value(target, "AXValue", *value), ax::Error::Success);
    EXPECT_EQ(attribute("target", "AXValue"), notation);
  }
}

TEST(SimScene, FailingReadsAnswerTheirErrors) {
  ASSERT_TRUE(load_scene(one_element_scene(
                             {{"AXTitle", {{"error", true}}}, {"AXValue", {{"timeout", true}}}}))
                  .has_value());
  auto probe = element("probe");
  EXPECT_EQ(ax::copy_attribute_value(probe, "AXTitle").error(), ax::Error::Failure);
  EXPECT_EQ(ax::copy_attribute_value(probe, "AXValue").error(), ax::Error::CannotComplete);
  EXPECT_EQ(ax::copy_attribute_value(probe, "AXHelp").error(), ax::Error::AttributeUnsupported);
}

// Every refusal names the place (a JSON pointer) and the problem.
TEST(SimScene, MistakesAreRefusedWithThePlace) {
  struct Case {
    const char* scene;
    const char* message;
  };
  const Case cases[] = {
      {R"({"aps": []})", R"(/aps: unknown key "aps")"},
      {R"({"apps": [{"name": "A", "pid": 1, "windws": []}]})",
       R"(/apps/0/windws: unknown key "windws")"},
      {R"({"apps": [{"name": "A", "pid": 1, "windows": [{"id": "w", "number": 1,
          "element": {"children": [{"atrs": {}}]}}]}]})",
       R"(/apps/0/windows/0/element/children/0/atrs: unknown key "atrs")"},
      {R"({"apps": [{"name": "A", "pid": "1"}]})", "/apps/0/pid: expected an integer, got string"},
      {R"({"apps": [{"pid": 1}]})", "/apps/0/name: required key is missing"},
      {R"({"accessibility_trusted": "yes"})",
       "/accessibility_trusted: expected a boolean, got string"},
      {R"({"apps": [{"name": "A", "pid": 1, "policy": "background"}]})",
       "/apps/0/policy: expected \"regular\", \"accessory\" or \"prohibited\""},
      {R"({"apps": [{"name": "A", "pid": 1, "attrs": {"AXPosition": {"point": [1]}}}]})",
       "/apps/0/attrs/AXPosition/point: expected an array of two numbers"},
      {R"({"apps": [{"name": "A", "pid": 1, "attrs": {"AXValue": null}}]})",
       "/apps/0/attrs/AXValue: expected an attribute value, got null (leave the attribute out for "
       "none)"},
      {R"({"apps": [{"name": "A", "pid": 1, "attrs": {"AXValue": {"pointt": [1, 2]}}}]})",
       R"(/apps/0/attrs/AXValue/pointt: unknown key "pointt")"},
      {R"({"apps": [{"name": "A", "pid": 1, "attrs": {"AXWindows": {"ref": "nope"}}}]})",
       R"(/apps/0/attrs/AXWindows/ref: no element with id "nope")"},
      {R"({"apps": [{"name": "A", "pid": 1, "focused_window": "x"}]})",
       R"(/apps/0/focused_window: no window with id "x")"},
      {R"({"apps": [{"name": "A", "pid": 1, "windows": [{"id": "w", "number": 1}]}],
          "window_order": [2]})",
       "/window_order/0: no window with number 2"},
      {R"({"focus": {"element": "nobody"}})", R"(/focus/element: no element with id "nobody")"},
      {R"({"apps": [{"name": "A", "pid": 1, "windows": [{"id": "w", "number": 1},
          {"id": "w", "number": 2}]}]})",
       R"(/apps/0/windows/1/id: id "w" is already used at /apps/0/windows/0/id)"},
      {R"({"apps": [{"name": "A", "pid": 1}, {"name": "B", "pid": 1}]})",
       "/apps/1/pid: another app has pid 1"},
      {R"({"seconds_since": {"key_down": "soon"}})",
       "/seconds_since/key_down: expected a number, \"inf\", \"-inf\" or \"nan\""},
      {R"({"speech": {"recognisers": {}}})", R"(/speech/recognisers: unknown key "recognisers")"},
      {R"({"speech": {"authorization": "yes"}})",
       "/speech/authorization: expected \"not_determined\", \"denied\", \"restricted\" or "
       "\"authorized\""},
      {R"({"speech": {"answer": "not_determined"}})",
       "/speech/answer: the answer to a request cannot be \"not_determined\""},
      {R"({"speech": {"recognizers": {"en-US": {"offline": true}}}})",
       R"(/speech/recognizers/en-US/offline: unknown key "offline")"},
      {R"({"speech": {"input": {"channels": -1}}})",
       "/speech/input/channels: expected 0 to 64 channels"},
      {R"({"speech": {"sessions": [[{"at": 1, "after_end": 1, "text": "a"}]]}})",
       "/speech/sessions/0/0: expected exactly one of \"at\" and \"after_end\""},
      {R"({"speech": {"sessions": [[{"at": 1}]]}})",
       "/speech/sessions/0/0: expected exactly one of \"text\" and \"error\""},
      {R"({"speech": {"sessions": [[{"at": -1, "text": "a"}]]}})",
       "/speech/sessions/0/0/at: expected 0 or more seconds"},
      {R"({"speech": {"sessions": [[{"at": 1, "error": "e", "final": true}]]}})",
       "/speech/sessions/0/0/final: an error has no final flag"},
      {R"({"speech": {"on_device_sessions": [[], [{"at": 1}]]}})",
       "/speech/on_device_sessions/1/0: expected exactly one of \"text\" and \"error\""},
      {R"({"speech": {"repeat": "yes"}})", "/speech/repeat: expected a boolean, got string"},
      {R"([])", "/: expected an object, got array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    auto loaded = load_scene_text(c.scene);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), c.message);
  }
}

TEST(SimScene, ARefusedSceneLeavesTheWorldAsItWas) {
  ASSERT_TRUE(load_scene_file(VELTO_TEST_DATA_DIR "/sim/example.json").has_value());
  ASSERT_FALSE(load_scene_text(R"({"apps": [{"name": "A"}]})").has_value());
  EXPECT_EQ(front_app(), "Notes");
  reset();
  EXPECT_TRUE(workspace::running_applications().empty());
  EXPECT_FALSE(front_app().has_value());
}

}  // namespace
}  // namespace platform::sim
