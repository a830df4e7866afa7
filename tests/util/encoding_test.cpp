#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <string>

#include "util/base64.hpp"
#include "util/json.hpp"
#include "util/number_text.hpp"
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

TEST(DecimalText, ShortestRoundTripWithoutExponent) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {{640, "640"},
               {-0.1, "-0.1"},
               {12.5, "12.5"},
               {1e21, "1000000000000000000000"},
               {1e23, "100000000000000000000000"},
               {-1.2345e25, "-12345000000000000000000000"},
               {123.456, "123.456"},
               {1e-7, "0.0000001"},
               {std::numeric_limits<double>::infinity(), "inf"},
               {-std::numeric_limits<double>::infinity(), "-inf"},
               {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
  for (const auto& c : cases) EXPECT_EQ(decimal_text(c.in), c.out) << c.out;
  EXPECT_EQ(decimal_text(std::numeric_limits<double>::max()),
            "17976931348623157" + std::string(292, '0'));
  EXPECT_EQ(decimal_text(std::numeric_limits<double>::denorm_min()),
            "0." + std::string(323, '0') + "5");
}

}  // namespace
}  // namespace velto::util
