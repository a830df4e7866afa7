#include "computer/command.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "computer/error.hpp"
#include "computer/state.hpp"

namespace velto::computer {
namespace {

using testing::HasSubstr;
using util::Json;

Json json(std::string_view text) {
  return *util::parse_json(text);
}

TEST(CommandParse, AcceptsBothForms) {
  struct Case {
    const char* text;
    Command expected;
  };
  const Case cases[] = {
      {R"({"id":"c1","action":"apps","expiresAt":17})", {"c1", "apps", nullptr, "", 17}},
      {R"({"id":"c1","action":"apps","expiresAt":17,"extra":[1,{"x":null}]})",
       {"c1", "apps", nullptr, "", 17}},
      {R"({"id":"c1","action":"apps","args":null,"requester":"Ann","expiresAt":17})",
       {"c1", "apps", nullptr, "Ann", 17}},
      {R"({"id":"","action":"click","args":{"ref":3},"requester":"","expiresAt":-4})",
       {"", "click", json(R"({"ref":3})"), "", -4}},
      {R"({"id":"c1","action":"apps","args":"text","expiresAt":0})", {"c1", "apps", "text", "", 0}},
      {R"({"ID":"x","id":"c1","action":"apps","expiresAt":1})", {"c1", "apps", nullptr, "", 1}},
      {R"(["c1","apps",null,"",17])", {"c1", "apps", nullptr, "", 17}},
      {R"(["c1","type",[1,2],"Bob",17])", {"c1", "type", json("[1,2]"), "Bob", 17}},
      {R"({"id":"a","action":"b","expiresAt":9223372036854775807})",
       {"a", "b", nullptr, "", INT64_MAX}},
      {R"({"id":"a","action":"b","expiresAt":-9223372036854775808})",
       {"a", "b", nullptr, "", INT64_MIN}},
  };
  for (const auto& c : cases) {
    auto parsed = Command::parse(json(c.text));
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(CommandParse, RefusesWithATextNamingTheProblem) {
  struct Case {
    const char* text;
    std::vector<const char*> named;
  };
  const Case cases[] = {
      {R"({"action":"apps","expiresAt":1})", {"\"id\"", "missing"}},
      {R"({"id":"c1","expiresAt":1})", {"\"action\"", "missing"}},
      {R"({"id":"c1","action":"apps"})", {"\"expiresAt\"", "missing"}},
      {R"({"id":"c1","action":"apps","requester":null,"expiresAt":1})",
       {"\"requester\"", "null", "string"}},
      {R"({"id":5,"action":"apps","expiresAt":1})", {"\"id\"", "5", "string"}},
      {R"({"id":"c1","action":true,"expiresAt":1})", {"\"action\"", "true", "string"}},
      {R"({"id":"c1","action":"apps","expiresAt":1.5})", {"\"expiresAt\"", "1.5", "64-bit"}},
      {R"({"id":"c1","action":"apps","expiresAt":"5"})", {"\"expiresAt\"", "\"5\"", "64-bit"}},
      {R"({"id":"c1","action":"apps","expiresAt":null})", {"\"expiresAt\"", "null", "64-bit"}},
      {R"({"id":"c1","action":"apps","expiresAt":5.0})", {"\"expiresAt\"", "64-bit"}},
      {R"({"id":"c1","action":"apps","expiresAt":9223372036854775808})",
       {"\"expiresAt\"", "64-bit"}},
      {R"({"id":"c1","action":"apps","expiresAt":-9223372036854775809})",
       {"\"expiresAt\"", "64-bit"}},
      {R"({"id":"c1","action":"apps","expiresAt":18446744073709551616})",
       {"\"expiresAt\"", "64-bit"}},
      {R"(["c1","apps"])", {"2", "5"}},
      {R"([])", {"0", "5"}},
      {R"(["c1","apps",null,"",17,"more"])", {"6", "5"}},
      {R"(["c1","apps",null,null,17])", {"\"requester\"", "null", "string"}},
      {R"(["c1","apps",null,"",1.5])", {"\"expiresAt\"", "1.5"}},
      {R"("c1")", {"\"c1\"", "command"}},
      {R"(42)", {"42", "command"}},
      {R"(null)", {"null", "command"}},
      {R"(true)", {"true", "command"}},
  };
  for (const auto& c : cases) {
    auto parsed = Command::parse(json(c.text));
    ASSERT_FALSE(parsed) << c.text;
    for (const char* part : c.named) EXPECT_THAT(parsed.error(), HasSubstr(part)) << c.text;
  }
}

// Parts nested this deep once overflowed the stack while the error text was written or the
// arguments were copied; they are refused before either. The values are built as a caller
// could build them: parse_json would refuse the text.
TEST(CommandParse, RefusesDeepNesting) {
  const auto deep_value = [](const std::string& text) { return Json::parse(text); };
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  struct Case {
    std::string text;
    const char* key;
  };
  const Case cases[] = {
      {R"({"id":)" + nested(66'000) + R"(,"action":"apps","expiresAt":1})", "\"id\""},
      {R"({"id":"c1","action":"apps","args":)" + nested(130'000) + R"(,"expiresAt":1})",
       "\"args\""},
      {R"(["c1","apps",)" + nested(130'000) + R"(,"",1])", "\"args\""},
      {R"({"id":"c1","action":"apps","args":{"a":)" + nested(128) + R"(},"expiresAt":1})",
       "\"args\""},
      {R"({"id":"c1","action":"apps","expiresAt":)" + nested(129) + "}", "\"expiresAt\""},
  };
  for (const auto& c : cases) {
    auto parsed = Command::parse(deep_value(c.text));
    ASSERT_FALSE(parsed) << c.text.substr(0, 60);
    EXPECT_THAT(parsed.error(), HasSubstr(c.key));
    EXPECT_THAT(parsed.error(), HasSubstr("nested deeper than 128 levels"));
  }
  // 128 levels are accepted; an ignored key is not examined, however deep it goes.
  auto at_limit = Command::parse(deep_value(R"({"id":"c1","action":"apps","args":)" + nested(128) +
                                            R"(,"expiresAt":1,"extra":)" + nested(200'000) + "}"));
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(util::to_json_text(at_limit->args), nested(128));
}

TEST(ComputerError, MessageOnlyAndCoded) {
  auto plain = ComputerError::message_only("Take a user_computer_snapshot first.");
  EXPECT_EQ(plain.message, "Take a user_computer_snapshot first.");
  EXPECT_FALSE(plain.code);
  auto denied = ComputerError::coded("DENIED");
  EXPECT_EQ(denied.message, "DENIED");
  EXPECT_EQ(denied.code, "DENIED");
}

TEST(ComputerState, StartsEmpty) {
  ComputerState state;
  EXPECT_TRUE(state.temporary_approvals.copy().empty());
  EXPECT_TRUE(state.approvals.copy().empty());
  {
    auto snapshot = state.snapshot.lock();
    EXPECT_EQ(snapshot->app, "");
    EXPECT_TRUE(snapshot->refs.empty());
  }
  EXPECT_FALSE(state.last_shot.copy());
  EXPECT_FALSE(state.paused.load());
}

}  // namespace
}  // namespace velto::computer
