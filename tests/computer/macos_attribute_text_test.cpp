#include "computer/macos/attribute_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace velto::computer::macos {
namespace {

TEST(NumberText, Formatting) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3"},
      {1.0, "1"},
      {-0.0, "0"},
      {0.25, "0.25"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {-2.75, "-2.75"},
      {1e21, "9223372036854775807"},
      {-1e21, "-9223372036854775808"},
      {9223372036854775808.0, "9223372036854775807"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {1e15, "1000000000000000"},
      {1e-7, "0.0000001"},
      {123456.789, "123456.789"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_text(c.value), c.text) << c.text;
  }
  EXPECT_EQ(number_text(5e-324).size(), 326u);  // the smallest float, still without exponent
}

TEST(Clip, At160Characters) {
  const std::string e = "\xC3\xA9";  // two bytes, one character
  std::string s160;
  for (int i = 0; i < 160; ++i) s160 += e;
  EXPECT_EQ(clip(s160), s160);
  EXPECT_EQ(clip(s160 + "x"), s160 + "\u2026");
  EXPECT_EQ(clip(std::string(200, 'a')), std::string(160, 'a') + "\u2026");
  EXPECT_EQ(clip(""), "");
}

}  // namespace
}  // namespace velto::computer::macos
