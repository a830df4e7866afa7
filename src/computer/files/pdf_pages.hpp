#pragma once
// The stream in which the PDF reader hands each page's text to the program as soon as the page is
// read, so that the program holds the pages read so far when it stops the reader:
//
//   "pages " COUNT "\n"           the document's page count, once it is open
//   LENGTH "\n" TEXT              then each page in order: its text's length in bytes, the text
//
// Numbers are decimal. The reader may end before the last page.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto::computer::files::pdf {

// The stream's first line, for a document of `count` pages.
[[nodiscard]] std::string page_count_frame(std::size_t count);
// One page's frame.
[[nodiscard]] std::string page_frame(std::string_view text);

// Takes the stream as it arrives, in pieces of any size, and keeps the text of the whole pages
// in it, joined, up to `text_limit` bytes: once the text would pass that many, it holds the first
// `text_limit` bytes (the last page cut) and takes nothing more.
class PageStream {
 public:
  explicit PageStream(std::size_t text_limit) : text_limit_(text_limit) {}

  // Takes the next bytes; false when they do not follow the stream's form, and from then on.
  [[nodiscard]] bool feed(std::string_view bytes);

  // The page count of the first line, once it has come.
  std::optional<std::size_t> page_count() const { return page_count_; }
  // The pages whose text has come whole.
  std::size_t pages_read() const { return pages_read_; }
  const std::string& text() const { return text_; }
  // Whether the text holds `text_limit` bytes, all that is kept.
  bool full() const { return text_.size() == text_limit_; }

 private:
  [[nodiscard]] bool take_line(std::string_view line);

  std::size_t text_limit_;
  std::optional<std::size_t> page_count_;
  std::size_t pages_read_ = 0;
  std::string text_;
  std::string line_;                      // a number line not yet ended
  std::optional<std::size_t> page_left_;  // bytes of the current page still to come
  std::string page_;                      // the current page's text so far
  bool broken_ = false;
};

}  // namespace velto::computer::files::pdf
