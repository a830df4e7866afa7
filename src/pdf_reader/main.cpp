// velto-pdf-reader: writes the text of the PDF on its standard input to its standard output,
// page by page as the pages are read (handed over at least every 50 ms), in the page stream of
// computer/files/pdf_pages.hpp.
//
//   velto-pdf-reader --pages [BYTES]
//
// With BYTES, it stops once the pages written hold more than that many bytes. A failure is
// described in one line on standard error, with exit code 1; a usage it does not know ends it
// with exit code 2. The program starts one reader per PDF and stops it once it has used its
// share of processor time, keeping the pages written by then; the reader limits its own memory,
// so that a damaged document costs the program neither.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "computer/files/pdf_extract.hpp"
#include "computer/files/pdf_pages.hpp"

namespace {

namespace pdf = velto::computer::files::pdf;

// A backstop should the program not stop the reader itself: it ends after this much CPU time.
constexpr rlim_t kCpuLimitSeconds = 30;
// The switch that asks for the page stream; a later form of the stream would get another.
constexpr std::string_view kPagesSwitch = "--pages";
// Pages read are handed over at most this long after the last hand-over: a short document
// arrives in one write instead of one wake-up of the program per page, and a reader stopped for
// its time loses at most this much of its work.
constexpr std::chrono::milliseconds kHandOverInterval{50};

void limit(int resource, rlim_t value) {
  const rlimit wanted{value, value};
  if (::setrlimit(resource, &wanted) != 0) {
    std::perror("velto-pdf-reader: setrlimit");
    std::_Exit(1);
  }
}

// Writes all of `bytes` to the standard output; when the program has stopped listening there is
// no one left to tell, and the reader ends.
void write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) std::_Exit(1);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The frames not yet handed over, written together once kHandOverInterval has passed.
class HandOver {
 public:
  void add(std::string frame) {
    pending_ += frame;
    if (std::chrono::steady_clock::now() - last_ >= kHandOverInterval) flush();
  }
  void flush() {
    write_out(pending_);
    pending_.clear();
    last_ = std::chrono::steady_clock::now();
  }

 private:
  std::string pending_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

int usage() {
  std::fputs("usage: velto-pdf-reader --pages [BYTES] <FILE.pdf\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t budget = std::string::npos;
  if (argc < 2 || argc > 3 || argv[1] != kPagesSwitch) return usage();
  if (argc == 3) {
    const std::string_view arg = argv[2];
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), budget);
    if (error != std::errc() || end != arg.data() + arg.size()) return usage();
  }
  limit(RLIMIT_DATA, pdf::kReaderMemoryLimit);
  limit(RLIMIT_CPU, kCpuLimitSeconds);

  // A fresh open of the file through its descriptor, as poppler takes a path.
  HandOver out;
  const pdf::PageSink sink{
      [&out](std::size_t count) { out.add(pdf::page_count_frame(count)); },
      [&out](std::string_view text) { out.add(pdf::page_frame(text)); },
  };
  const auto read = pdf::extract_pages("/dev/stdin", budget, sink);
  out.flush();
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().c_str());
    return 1;
  }
  return 0;
}
