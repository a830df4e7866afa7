#include "computer/files/pdf_pages.hpp"

#include <algorithm>
#include <charconv>

namespace velto::computer::files::pdf {
namespace {

constexpr std::string_view kCountWord = "pages ";
// No line of the stream is longer: the count word and the 20 digits of a 64-bit number.
constexpr std::size_t kMaxLine = 32;

std::optional<std::size_t> number(std::string_view digits) {
  std::size_t value = 0;
  const char* end = digits.data() + digits.size();
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  const auto parsed = std::from_chars(digits.data(), end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::string page_count_frame(std::size_t count) {
  return std::string(kCountWord) + std::to_string(count) + "\n";
}

std::string page_frame(std::string_view text) {
  return std::to_string(text.size()) + "\n" + std::string(text);
}

bool PageStream::feed(std::string_view bytes) {
  while (!broken_ && !full() && !bytes.empty()) {
    if (page_left_) {
      const std::size_t room = text_limit_ - text_.size() - page_.size();
      const std::size_t n = std::min({*page_left_, bytes.size(), room});
      page_.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
      *page_left_ -= n;
      if (*page_left_ == 0) {
        ++pages_read_;
        page_left_.reset();
      }
      if (!page_left_ || n == room) {
        text_ += page_;
        page_.clear();
      }
      continue;
    }
    const std::size_t end = bytes.find('\n');
    const std::string_view part = bytes.substr(0, end);
    if (line_.size() + part.size() > kMaxLine) {
      broken_ = true;
      break;
    }
    line_.append(part);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
    broken_ = !take_line(line_);
    line_.clear();
  }
  return !broken_;
}

bool PageStream::take_line(std::string_view line) {
  if (!page_count_) {
    if (!line.starts_with(kCountWord)) return false;
    page_count_ = number(line.substr(kCountWord.size()));
    return page_count_.has_value();
  }
  const auto length = number(line);
  if (!length || pages_read_ == *page_count_) return false;
  if (*length == 0) {
    ++pages_read_;
  } else {
    page_left_ = *length;
  }
  return true;
}

}  // namespace velto::computer::files::pdf
