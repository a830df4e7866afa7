// The wake-phrase matcher: a greeting directly followed by a form of the product's name, or by
// the name written as two short words, anywhere in a transcript.
#include <algorithm>
#include <array>
#include <vector>

#include "util/text.hpp"
#include "voice/macos.hpp"

namespace velto::voice::macos {
namespace {

constexpr std::array<std::string_view, 7> kGreetings = {"hi",   "ok",   "hey",  "hai",
                                                        "halo", "okay", "hello"};
constexpr std::array<std::string_view, 8> kNames = {"velt",  "velto",  "welto",  "velta",
                                                    "felto", "veltos", "veltoe", "vialto"};
constexpr std::array<std::string_view, 4> kFirstParts = {"v", "ve", "vee", "vel"};
constexpr std::array<std::string_view, 2> kSecondParts = {"toe", "tow"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

// The lower-cased words of the text: every character that is not a letter or a number separates.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char32_t c : util::to_u32(util::lowercase(text))) {
    if (util::is_alphanumeric(c)) {
      util::append_utf8(word, c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

bool heard_wake_phrase(std::string_view text) {
  const auto words = words_of(text);
  if (words.size() < 2) return false;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (listed(kGreetings, words[i]) && listed(kNames, words[i + 1])) return true;
  }
  if (words.size() == 2) return false;
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (listed(kGreetings, words[i]) && listed(kFirstParts, words[i + 1]) &&
        listed(kSecondParts, words[i + 2])) {
      return true;
    }
  }
  return false;
}

}  // namespace velto::voice::macos
