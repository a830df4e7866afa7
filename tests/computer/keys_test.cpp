#include "computer/keys.hpp"

#include <gtest/gtest.h>

namespace velto::computer::keys {
namespace {

using M = Modifier;

TEST(KeysParse, Combinations) {
  struct Case {
    const char* spec;
    Combination expected;
  } cases[] = {
      {"cmd+shift+t", {{M::Command, M::Shift}, U't'}},
      {" CMD + Shift +T ", {{M::Command, M::Shift}, U't'}},
      {"t+cmd", {{M::Command}, U't'}},
      {"cmd+a+b", {{M::Command}, U'b'}},
      {"cmd+cmd+v", {{M::Command, M::Command}, U'v'}},
      {"enter", {{}, NamedKey::Return}},
      {"Return", {{}, NamedKey::Return}},
      {"ctrl+alt+del", {{M::Control, M::Option}, NamedKey::ForwardDelete}},
      {"super+backspace", {{M::Command}, NamedKey::Backspace}},
      {"meta+win+opt+option+control+x",
       {{M::Command, M::Command, M::Option, M::Option, M::Control}, U'x'}},
      {"\xC3\x89", {{}, U'\u00E9'}},  // É becomes é
      {"ctrl+\xC3\xA9", {{M::Control}, U'\u00E9'}},
      {"pageup+space", {{}, NamedKey::Space}},  // a later key replaces an earlier one
      {"1", {{}, U'1'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    auto parsed = parse(c.spec);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(KeysParse, Errors) {
  struct Case {
    const char* spec;
    const char* message;
  } cases[] = {
      {"cmd+shift", "No key given."},
      {"cmd++", "Unknown key \"\"."},
      {"", "Unknown key \"\"."},
      {"+a", "Unknown key \"\"."},
      {"f5", "Unknown key \"f5\"."},
      {"cmd+F5", "Unknown key \"f5\"."},
      {" Foo +a", "Unknown key \"foo\"."},
      // İ lower-cases to two scalar values, so it is not a single character any more.
      {"\xC4\xB0", "Unknown key \"i\xCC\x87\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    auto parsed = parse(c.spec);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), ComputerError::message_only(c.message));
  }
}

TEST(KeysEntersText, CharactersWithShiftOrOptionAndPastingDoMovingAndSubmittingDoNot) {
  const char* enters[] = {"h",         "enter",         "tab",         "shift+h",
                          "shift+1",   "alt+e",         "shift+alt+k", "shift+space",
                          "opt+space", "cmd+v",         "cmd+shift+v", "cmd+opt+shift+v",
                          "ctrl+y",    "shift+\xC3\xA9"};
  const char* does_not[] = {"cmd+a",       "cmd+shift+t", "shift+tab",     "alt+left",
                            "shift+enter", "ctrl+e",      "alt+backspace", "ctrl+shift+a",
                            "cmd+c",       "shift+esc",   "cmd+space"};
  for (const char* spec : enters) {
    auto parsed = parse(spec);
    ASSERT_TRUE(parsed) << spec;
    EXPECT_TRUE(enters_text(*parsed)) << spec;
  }
  for (const char* spec : does_not) {
    auto parsed = parse(spec);
    ASSERT_TRUE(parsed) << spec;
    EXPECT_FALSE(enters_text(*parsed)) << spec;
  }
}

}  // namespace
}  // namespace velto::computer::keys
