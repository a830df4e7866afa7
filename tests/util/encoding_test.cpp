#include <gtest/gtest.h>

#include <cerrno>

#include "util/base64.hpp"
#include "util/json.hpp"
#include "util/os_error.hpp"

namespace velto::util {
namespace {

TEST(Base64, StandardAndUrlSafe) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64url_encode("\xFB\xFF"), "-_8");
  EXPECT_EQ(base64_decode("Zg=="), "f");
  EXPECT_EQ(base64_decode("Zm9vYmFy"), "foobar");
  EXPECT_FALSE(base64_decode("Zg="));
}

TEST(OsError, NamesTheSystemTextAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(Json, SortedKeysAndInvalidUtf8NeverThrows) {
  Json v = {{"b", 1}, {"a", "x"}};
  EXPECT_EQ(to_json_text(v), R"({"a":"x","b":1})");
  EXPECT_EQ(to_json_text(Json(std::string("\xFF"))), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(to_pretty_json_text(Json::array({"a"})), "[\n  \"a\"\n]");
  EXPECT_FALSE(parse_json("{"));
  EXPECT_EQ(parse_json("[1]")->at(0), 1);
}

}  // namespace
}  // namespace velto::util
