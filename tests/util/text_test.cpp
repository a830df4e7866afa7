#include "util/text.hpp"

#include <gtest/gtest.h>

namespace velto::util {
namespace {

TEST(Text, LowercaseUsesFullRootMapping) {
  EXPECT_EQ(lowercase("SAFARI"), "safari");
  // Turkish dotted capital I lower-cases to "i" + combining dot above in the root locale.
  EXPECT_EQ(lowercase("\xC4\xB0stanbul"), "i\xCC\x87stanbul");
  EXPECT_EQ(char_count(lowercase("\xC4\xB0")), 2u);
  EXPECT_EQ(lowercase("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  EXPECT_EQ(lowercase("  Mixed Case "), "  mixed case ");
}

TEST(Text, TrimAndBlankUseUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\xE3\x80\x80 a b\t\n"), "a b");  // ideographic space
  EXPECT_EQ(trim("\xC2\xA0x\xC2\xA0"), "x");       // no-break space
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\xE2\x80\x83"));         // em space
  EXPECT_FALSE(is_blank(" \xCC\x81 "));             // a lone combining mark is not white space
  EXPECT_EQ(trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero-width space is not White_Space
}

TEST(Text, CountsAndClipsScalarValues) {
  const std::string e_acute = "e\xCC\x81";  // e + combining acute: two scalar values
  EXPECT_EQ(char_count(e_acute), 2u);
  EXPECT_EQ(clip(e_acute, 1), "e");
  EXPECT_EQ(char_count("\xF0\x9F\x98\x80"), 1u);  // one emoji, four bytes
  EXPECT_EQ(clip("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(clip("abc", 10), "abc");
  EXPECT_EQ(clip("abc", 0), "");
}

TEST(Text, DecodesInvalidUtf8WithOneReplacementPerMaximalSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ok", "ok"},
      {"\xC3", fffd},                                  // truncated two-byte sequence
      {"a\xE2\x82z", "a" + fffd + "z"},                // truncated three-byte: one U+FFFD
      {"\xF0\x9F\x98", fffd},                          // truncated four-byte: one U+FFFD
      {"\xC0\xAF", fffd + fffd},                       // overlong: each byte invalid
      {"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate: three
      {"\xFF\xFE", fffd + fffd},                       // never valid bytes
      {"\x80\x80", fffd + fffd},                       // lone continuation bytes
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_lossy(c.in), c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(decode_lossy(c.in)));
  }
  EXPECT_FALSE(is_valid_utf8("\xC3"));
}

TEST(Text, PrefixMayEndInsideACharacterOnly) {
  const struct {
    const char* bytes;
    bool prefix;
  } cases[] = {
      {"ab\xC3\xA9", true},
      {"ab\xC3", true},
      {"ab\xF0\x9F\x98", true},
      {"ab\xE2\x82", true},
      {"ab\xFF", false},
      {"ab\xC3x", false},
      {"\xC3"
       "ab\xC3\xA9",
       false},
      {"ab\xF4\x90", false},
      {"ab\x80", false},
      {"ab\xF0\x9F\x98\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8_prefix(c.bytes), c.prefix) << c.bytes;
  EXPECT_FALSE(is_valid_utf8("ab\xC3"));
}

TEST(Text, RoundTripsScalarValues) {
  const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(to_utf8(to_u32(s)), s);
  EXPECT_EQ(to_u32(s).size(), 3u);
  // UTF-16: a surrogate pair is one scalar value; an unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(from_utf16(u"a\u00E9\U0001F600"), s);
  EXPECT_EQ(from_utf16(std::u16string{u'x', char16_t(0xD83D), u'y', char16_t(0xDE00)}),
            "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velto::util
