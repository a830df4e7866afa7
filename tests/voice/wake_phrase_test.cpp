// The wake-phrase matcher on transcripts as the recognizer delivers them.
#include <gtest/gtest.h>

#include "voice/macos.hpp"

namespace velto::voice::macos {
namespace {

struct Case {
  const char* transcript;
  bool heard;
};

TEST(WakePhrase, MatchesAGreetingDirectlyBeforeTheName) {
  const Case cases[] = {
      {"Hey Velto", true},
      {"Hey, Velto!", true},
      {"OK Velt, open my mail", true},
      {"so, hello velta", true},
      {"hey-velto", true},
      {"heyvelto", false},
      {"Hey there Velto", false},
      {"Velto hey", false},
      {"hey v toe", true},
      {"hello vel tow", true},
      {"hey v", false},
      {"Velto", false},
      {"", false},
      {"hey Velto's", true},
      {"hey veltoes", false},
      // Every greeting and every name form, and the split name's parts.
      {"hi vialto", true},
      {"okay felto", true},
      {"hai veltoe", true},
      {"halo veltos", true},
      {"hey welto", true},
      {"hey vee toe", true},
      {"hey ve tow", true},
      {"hey vel", false},
      {"hey vel vel tow", false},
      {"well hey v toe there", true},
      // Line breaks and tabs separate words like blanks.
      {"hey\nvelto", true},
      {"hey\t\tvelto", true},
      // Non-ASCII text: full lower-casing and Unicode letter and number classes.
      {"HEY VELTO", true},
      {"\xE2\x84\xAA velto", false},  // KELVIN SIGN K alone is not "ok"
      {"O\xE2\x84\xAA velto", true},  // O + KELVIN SIGN lower-cases to "ok"
      {"hey VIALTO", true},
      {"hey v\xC4\xB0"
       "alto",
       false},                                                // dotted capital I becomes i + U+0307
      {"\xEF\xBC\xA8\xEF\xBC\xA5\xEF\xBC\xB9 velto", false},  // full-width HEY is not "hey"
      {"hey\xE3\x80\x80velto", true},                         // an ideographic space separates
      {"hey\xE2\x98\x86velto", true},                         // so does a symbol (a white star)
      {"hey velto\xD9\xA3", false},  // an Arabic-Indic digit is part of the word
      {"hey\xD9\xA3velto", false},   // and does not separate
      {"\xC2\xA1hola! hey velto", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(heard_wake_phrase(c.transcript), c.heard) << '"' << c.transcript << '"';
  }
}

}  // namespace
}  // namespace velto::voice::macos
