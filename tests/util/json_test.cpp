#include <gtest/gtest.h>

#include <string>

#include "util/json.hpp"

namespace velto::util {
namespace {

std::string nested(std::size_t depth, std::string_view inside = "") {
  return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
}

// Objects and arrays in turn, `depth` levels: {"a":[{"a":[ ... ]}]}.
std::string mixed(std::size_t depth) {
  std::string open;
  std::string close;
  for (std::size_t level = 0; level < depth; ++level) {
    open += level % 2 == 0 ? R"({"a":)" : "[";
    close.insert(0, level % 2 == 0 ? "}" : "]");
  }
  return open + "1" + close;
}

TEST(ParseJson, ReadsWhatTheLibraryReads) {
  const char* texts[] = {
      "null",
      "true",
      " false ",
      "0",
      "-12",
      "18446744073709551615",
      "1.5e300",
      "-0.0",
      R"("a\u00e9\n\"")",
      "[]",
      "{}",
      R"([1,[2,[3,{}]],{"b":[]}])",
      R"({"b":1,"a":{"c":[true,null]},"b":2})",  // a repeated key keeps its last value
      R"({"x":[{"y":"z"},[],[[]]],"w":{}})",
  };
  for (const char* text : texts) {
    const auto parsed = parse_json(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(to_json_text(*parsed), to_json_text(Json::parse(text))) << text;
  }
  for (const char* text : {"", "{", "[1,]", "[1] x", "nan", "1e999", "{\"a\"}", "\"\xFF\""}) {
    const auto parsed = parse_json(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "not JSON") << text;
  }
}

TEST(ParseJson, RefusesTextNestedDeeperThanTheLimit) {
  ASSERT_EQ(kMaxJsonLevels, 128u);
  EXPECT_EQ(to_json_text(*parse_json(nested(128))), nested(128));
  EXPECT_TRUE(parse_json(mixed(128)));
  EXPECT_TRUE(parse_json(R"({"a":)" + nested(127) + R"(,"b":)" + nested(127) + "}"));
  const std::string deeper[] = {
      nested(129),
      mixed(129),
      R"({"a":)" + nested(128) + "}",
      // Deeper than the stack could take when the value is copied or compared.
      R"({"accessToken":"A2","refreshToken":"R2","x":)" + nested(200'000) + "}",
      // Refused as soon as it is too deep, whatever follows.
      nested(129) + "garbage",
      std::string(1'000'000, '['),
  };
  for (const auto& text : deeper) {
    const auto parsed = parse_json(text);
    ASSERT_FALSE(parsed) << text.substr(0, 60);
    EXPECT_EQ(parsed.error(), "nested deeper than 128 levels");
  }
}

}  // namespace
}  // namespace velto::util
