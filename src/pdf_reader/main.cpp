// velto-pdf-reader: writes the text of the PDF on its standard input to its standard output.
//
//   velto-pdf-reader [BYTES]
//
// With BYTES, the text stops within that many bytes, at the end of a character, once the
// document holds more. A failure is described in one line on standard error, with exit code 1.
// The program starts one reader per PDF and stops it after a few seconds; the reader limits its
// own memory, so that a damaged document costs the program neither.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "computer/files/pdf_extract.hpp"

namespace {

namespace pdf = velto::computer::files::pdf;

// A backstop should the program not stop the reader itself: it ends after this much CPU time.
constexpr rlim_t kCpuLimitSeconds = 30;

void limit(int resource, rlim_t value) {
  const rlimit wanted{value, value};
  if (::setrlimit(resource, &wanted) != 0) {
    std::perror("velto-pdf-reader: setrlimit");
    std::_Exit(1);
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The first `limit` bytes of UTF-8 text, without a character cut at their end.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t budget = std::string::npos;
  if (argc > 2) {
    std::fputs("usage: velto-pdf-reader [BYTES] <FILE.pdf\n", stderr);
    return 2;
  }
  if (argc == 2) {
    const std::string_view arg = argv[1];
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), budget);
    if (error != std::errc() || end != arg.data() + arg.size()) {
      std::fputs("usage: velto-pdf-reader [BYTES] <FILE.pdf\n", stderr);
      return 2;
    }
  }
  limit(RLIMIT_DATA, pdf::kReaderMemoryLimit);
  limit(RLIMIT_CPU, kCpuLimitSeconds);

  // A fresh open of the file through its descriptor, as poppler takes a path.
  const auto text = pdf::extract_text("/dev/stdin", budget);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return 1;
  }
  return write_all(STDOUT_FILENO, cut_at_character(*text, budget)) ? 0 : 1;
}
