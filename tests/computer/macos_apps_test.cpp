#include "computer/macos/apps.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "computer/macos/activate.hpp"
#include "computer/macos/attributes.hpp"
#include "computer/macos/frontmost.hpp"
#include "desktop_test_support.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace velto::computer::macos {
namespace {

using testing::DesktopTest;
using testing::element;
using testing::json;
namespace sim = platform::sim;

class MacosApps : public DesktopTest {};

json app(const char* name, int pid, json extra = json::object()) {
  json a = {{"name", name}, {"pid", pid}};
  a.update(extra);
  return a;
}

TEST_F(MacosApps, RunningAppsKeepRegularNamedAppsOtherThanThisProgram) {
  sim::set_own_pid(900);
  load({{"apps",
         {app("Notes", 501, {{"active", true}}),
          app("Menu", 502, {{"policy", "accessory"}}),
          {{"name", nullptr}, {"pid", 503}},
          app("Velto", 900),
          app("Safari", 504)}}});
  EXPECT_EQ(running_apps(),
            (std::vector<RunningApp>{{"Notes", 501, true}, {"Safari", 504, false}}));
}

TEST_F(MacosApps, FindAppPrefersExactThenFirstContaining) {
  load({{"apps",
         {app("Sticky Notes", 1), app("Notes", 2), app("Mail Helper", 3), app("Mail Pro", 4),
          app("Menu", 5, {{"policy", "accessory"}})}}});
  struct Case {
    const char* query;
    std::optional<pid_t> pid;
  } cases[] = {
      {"  NOTES ", 2},
      {"note", 1},
      {"mail", 3},
      {"", 1},
      {" \t", 1},
      {"Mail Pro", 4},
      {"menu", std::nullopt},
      {"xyz", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto found = find_app(c.query);
    EXPECT_EQ(found ? std::optional(found->pid) : std::nullopt, c.pid);
  }
}

TEST_F(MacosApps, FrontmostAppIsTheOwnerOfTheFrontOrdinaryWindow) {
  sim::set_own_pid(900);
  auto window = [](const char* id, int number, json extra = json::object()) {
    json w = {{"id", id}, {"number", number}};
    w.update(extra);
    return w;
  };
  load({{"apps",
         {app("Velto", 900, {{"windows", {window("own", 1)}}}),
          app("Menu", 700, {{"policy", "accessory"}, {"windows", {window("menu", 2)}}}),
          app("Notes", 501, {{"active", true}, {"windows", {window("notes", 5)}}}),
          app("Safari", 504,
              {{"windows",
                {window("panel", 3, {{"layer", 25}}), window("nolayer", 4, {{"layer", nullptr}}),
                 window("safari", 6)}}})}},
        {"window_order", {1, 2, 3, 4, 6, 5}}});
  // Own window, a menu-bar app's window, a floating layer and a window without a layer are
  // passed over; Safari's ordinary window comes before Notes'.
  EXPECT_EQ(frontmost_app(), "Safari");

  sim::set_window_list_error("no window server");
  EXPECT_EQ(frontmost_app(), "Notes");  // the first active app

  load({{"apps", {app("Notes", 501)}}});
  EXPECT_EQ(frontmost_app(), std::nullopt);
}

json titled_windows(int count, int untitled_every) {
  json windows = json::array();
  for (int i = 0; i < count; ++i) {
    json title = (i % untitled_every == 1) ? json("  ") : json("W" + std::to_string(i));
    windows.push_back({{"id", "w" + std::to_string(i)},
                       {"number", 100 + i},
                       {"element", {{"attrs", {{"AXRole", "AXWindow"}, {"AXTitle", title}}}}}});
  }
  return windows;
}

TEST_F(MacosApps, AppsListsEveryAppWithUpToTenTitles) {
  load({{"apps",
         {app("Notes", 501, {{"active", true}, {"windows", titled_windows(16, 3)}}),
          app("Broken", 502, {{"attrs", {{"AXWindows", {{"timeout", true}}}}}}),
          app("Calc", 503)}}});
  const util::Json result = apps();
  EXPECT_EQ(result["accessibility"], true);
  ASSERT_EQ(result["apps"].size(), 3u);
  // Blank titles (every third window from the second on) are skipped and do not count.
  EXPECT_EQ(result["apps"][0],
            (json{{"front", true},
                  {"name", "Notes"},
                  {"windows", {"W0", "W2", "W3", "W5", "W6", "W8", "W9", "W11", "W12", "W14"}}}))
      << result.dump();
  EXPECT_EQ(result["apps"][1],
            (json{{"front", false}, {"name", "Broken"}, {"windows", json::array()}}));
  EXPECT_EQ(sim::messaging_timeout(501), 3.0f);
  EXPECT_EQ(sim::outstanding_references(), 0);
}

TEST_F(MacosApps, AppsWithoutPermissionListsAppsWithoutWindowsAndNoPrompt) {
  load({{"accessibility_trusted", false},
        {"apps", {app("Notes", 501, {{"active", true}, {"windows", titled_windows(2, 5)}})}}});
  EXPECT_EQ(apps(),
            (json{{"accessibility", false},
                  {"apps", {{{"front", true}, {"name", "Notes"}, {"windows", json::array()}}}}}));
  EXPECT_EQ(sim::accessibility_prompts(), 0);
}

// Activation: the stand-in `open` of the test data records its arguments.
class MacosActivate : public MacosApps {
 protected:
  void SetUp() override {
    MacosApps::SetUp();
    ::setenv("VELTO_OPENER", VELTO_TEST_DATA_DIR "/script/fake-open", 1);
    ::setenv("FAKE_LOG", log().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VELTO_OPENER");
    ::unsetenv("FAKE_LOG");
    MacosApps::TearDown();
  }
  std::filesystem::path log() const { return dir_.path() / "log"; }
  std::string opened() const { return testing_support::read_file(log()); }
  testing_support::TempDir dir_{"velto-activate"};
};

TEST_F(MacosActivate, ActivatesOrFallsBackToOpenAndAlwaysWaits) {
  load({{"apps",
         {app("Notes", 501, {{"active", true}}),
          app("Stubborn Mail", 502, {{"activation_succeeds", false}})}}});
  const auto notes = running_app(" notes");
  ASSERT_TRUE(notes);
  activate(*notes);
  EXPECT_EQ(opened(), "");
  EXPECT_EQ(events({"activate"}).size(), 1u);

  const auto mail = running_app("mail");
  ASSERT_TRUE(mail);
  activate(*mail);  // refused: `open -a` with the app's own name
  EXPECT_EQ(opened(), "-a\nStubborn Mail\n");
  EXPECT_EQ(pauses(), (std::vector<int>{350, 350}));

  EXPECT_EQ(running_app(" Calc ").error(),
            ComputerError::message_only("App \" Calc \" is not running."));
  EXPECT_EQ(pauses().size(), 2u);
}

TEST_F(MacosApps, AttributeReaders) {
  load({{"apps",
         {app("Notes", 501,
              {{"windows",
                {{{"id", "w"},
                  {"number", 1},
                  {"element",
                   {{"id", "e"},
                    {"attrs",
                     {{"AXRole", "AXWindow"},
                      {"three", 3.0},
                      {"quarter", 0.25},
                      {"int", -7},
                      {"big", 1e300},
                      {"blank", " \n\t"},
                      {"padded", " x "},
                      {"yes", true},
                      {"point", {{"point", {1, 2}}}},
                      {"other", {{"other", true}}},
                      {"error", {{"error", true}}},
                      {"slow", {{"timeout", true}}},
                      {"list", {1, 2}}}},
                    {"children", {element("AXButton"), element("AXGroup")}}}}}}}})}}});
  const platform::ax::Element e = sim::element("e");
  struct Case {
    const char* name;
    std::optional<std::string> text;
  } cases[] = {
      {"three", "3"},
      {"quarter", "0.25"},
      {"int", "-7"},
      {"big", "9223372036854775807"},
      {"blank", std::nullopt},
      {"padded", " x "},
      {"yes", std::nullopt},
      {"point", std::nullopt},
      {"other", std::nullopt},
      {"error", std::nullopt},
      {"slow", std::nullopt},
      {"list", std::nullopt},
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(string_attr(e, c.name), c.text) << c.name;

  EXPECT_EQ(bool_attr(e, "yes"), true);
  EXPECT_EQ(bool_attr(e, "int"), std::nullopt);
  EXPECT_EQ(bool_attr(e, "missing"), std::nullopt);
  EXPECT_EQ(bool_attr(e, "slow"), std::nullopt);

  {
    auto kids = children(e);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(string_attr(kids[1], "AXRole"), "AXGroup");
    EXPECT_TRUE(children(kids[0]).empty());
  }
  EXPECT_EQ(sim::outstanding_references(), 1);  // only `e` is still held
}

}  // namespace
}  // namespace velto::computer::macos
