// PDF text from the reader process: the program hands it the checked file and takes its text page
// by page, stopping it once it has used its processor time; the reader limits its own memory.
#include "computer/files/pdf.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <string_view>

#include "computer/files/checked_open.hpp"
#include "computer/files/file_kind.hpp"
#include "computer/files/pdf_extract.hpp"
#include "computer/files/pdf_pages.hpp"
#include "platform/child_output.hpp"
#include "platform/child_process.hpp"
#include "platform/programs.hpp"
#include "platform/unique_fd.hpp"
#include "util/bounded_read.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace velto::computer::files {
namespace {

ComputerError failure(std::string_view description) {
  return ComputerError::message_only("Could not read this PDF: " + std::string(description));
}

// PDF readers take a file for a PDF when its "%PDF-" header lies anywhere within its first this
// many bytes.
constexpr std::size_t kHeaderWindow = 1024;
constexpr std::string_view kHeader = "%PDF-";

// Opens the document for the extractor, refusing at once what it would wait on (a pipe or a
// device) or scan to its end for a document that is not there (a large file that is not a PDF).
// The file is looked at before it is opened for reading, since opening a pipe or a device can
// itself wait or act on it.
[[nodiscard]] Result<platform::UniqueFd> open_pdf(const std::filesystem::path& path) {
  const platform::UniqueFd where(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!where) return std::unexpected(failure(util::os_error_text(errno)));
  struct stat st {};
  if (::fstat(where.get(), &st) != 0) return std::unexpected(failure(util::os_error_text(errno)));
  if (auto special = detail::not_a_regular_file(st.st_mode)) {
    return std::unexpected(failure(*special));
  }
  platform::UniqueFd file(
      ::open(detail::descriptor_path(where.get()).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(failure(util::os_error_text(errno)));
  const auto start = util::read_at_most(file.get(), kHeaderWindow);
  if (!start) return std::unexpected(failure(util::os_error_text(start.error())));
  if (start->find(kHeader) == std::string::npos) {
    return std::unexpected(failure("not a PDF document (no \"" + std::string(kHeader) +
                                   "\" header in its first " + std::to_string(kHeaderWindow) +
                                   " bytes)"));
  }
  return file;
}

// The reader process gets this much processor time for one document, so that read_file answers
// within a few seconds on an idle machine whatever the file; a long document is read that far.
constexpr std::chrono::milliseconds kReaderCpuBudget{4000};
// A reader that gets too little of the processor on a busy machine is stopped after this long.
constexpr std::chrono::milliseconds kReaderWallBackstop{20000};
// How often the reader's processor time is looked at while it sends nothing.
constexpr std::chrono::milliseconds kCpuCheckStep{50};
// Once the reader is stopped, what it wrote before is taken for no longer than this.
constexpr std::chrono::milliseconds kDrainLimit{500};
// The reader describes a failure in one line; no more of its standard error is kept.
constexpr std::size_t kMaxReaderReport = 4096;

std::string seconds(std::chrono::milliseconds time) {
  return std::to_string(time.count() / 1000) + " seconds";
}

// Why the reader was stopped before its end.
enum class Stop { none, cpu_budget, wall_backstop };

std::string time_refusal(Stop stop) {
  if (stop == Stop::cpu_budget) {
    return "reading it took longer than " + seconds(kReaderCpuBudget) +
           ", so it was stopped (the file may be damaged)";
  }
  return "reading it took longer than " + seconds(kReaderWallBackstop) +
         " on a busy computer, so it was stopped";
}

std::string cut_note(Stop stop, std::size_t read, std::size_t pages) {
  const std::string why = stop == Stop::cpu_budget
                              ? seconds(kReaderCpuBudget) + " of processing"
                              : seconds(kReaderWallBackstop) + " on a busy computer";
  return "(read " + std::to_string(read) + " of " + std::to_string(pages) +
         " pages: the rest took longer than " + why + ")\n";
}

// An older or newer reader installed beside the program, which takes or gives another form.
std::string mismatch_refusal() {
  return "the PDF reader beside the program does not match it (reinstall the program)";
}

struct ReaderOutput {
  pdf::PageStream pages;
  std::string report;  // its standard error
  bool understood = true;
  Stop stop = Stop::none;
};

// Reads the reader's two streams until both end or the text holds `text_limit` bytes, the most
// the caller keeps. The reader is stopped once it has used its processor time or at `backstop`,
// and what it wrote before is still taken.
ReaderOutput collect(platform::process::Child& reader,
                     std::chrono::steady_clock::time_point backstop, std::size_t text_limit) {
  using std::chrono::steady_clock;
  platform::process::ChildOutput streams(reader.take_stdout(), reader.take_stderr(),
                                         std::numeric_limits<std::size_t>::max(), kMaxReaderReport);
  ReaderOutput got{pdf::PageStream(text_limit), {}};
  auto until = backstop;
  while (streams.open()) {
    if (got.stop == Stop::none) {
      const auto used = reader.cpu_time();
      if (used && *used >= kReaderCpuBudget) got.stop = Stop::cpu_budget;
      if (steady_clock::now() >= backstop) got.stop = Stop::wall_backstop;
      if (got.stop != Stop::none) {
        reader.kill_and_wait();
        until = steady_clock::now() + kDrainLimit;
      }
    }
    if (steady_clock::now() >= until) break;
    streams.read_some(got.stop == Stop::none ? std::min(until, steady_clock::now() + kCpuCheckStep)
                                             : until);
    got.understood = got.pages.feed(streams.take_out());
    if (!got.understood || got.pages.full()) break;
  }
  got.report = streams.err();
  return got;
}

// The pages read before the reader was stopped, or the refusal when it read none.
[[nodiscard]] Result<detail::PdfText> stopped(const ReaderOutput& got) {
  const std::size_t read = got.pages.pages_read();
  if (read == 0) return std::unexpected(failure(time_refusal(got.stop)));
  if (read == got.pages.page_count()) return detail::PdfText{got.pages.text()};  // just done
  return detail::PdfText{cut_note(got.stop, read, *got.pages.page_count()) + got.pages.text(),
                         true};
}

// The text of the open PDF from a reader process, which reads it as its standard input.
[[nodiscard]] Result<detail::PdfText> read_through_reader(int file, std::size_t byte_budget) {
  namespace process = platform::process;
  process::Command command{platform::programs::pdf_reader(), {"--pages"}};
  if (byte_budget != std::string::npos) command.args.push_back(std::to_string(byte_budget));
  auto reader = process::Child::start(command, process::Child::Streams::capture, file);
  if (!reader) {
    return std::unexpected(
        failure("the PDF reader could not start: " + util::os_error_text(reader.error())));
  }
  const auto backstop = std::chrono::steady_clock::now() + kReaderWallBackstop;
  ReaderOutput got = collect(*reader, backstop, byte_budget);
  if (!got.understood) return std::unexpected(failure(mismatch_refusal()));
  if (got.pages.full()) return detail::PdfText{got.pages.text()};  // all that is kept
  if (got.stop != Stop::none) return stopped(got);
  // Both streams ended: the reader is ending too.
  const auto status = reader->wait_until(backstop);
  if (!status) return std::unexpected(failure(util::os_error_text(status.error())));
  if (!*status) {
    got.stop = Stop::wall_backstop;
    return stopped(got);
  }
  const process::ExitStatus& end = **status;
  if (end.success()) {
    if (!got.pages.page_count()) return std::unexpected(failure(mismatch_refusal()));
    return detail::PdfText{got.pages.text()};
  }
  // The reader ends so when it does not know the arguments it was given.
  if (end.exited && end.value == 2) return std::unexpected(failure(mismatch_refusal()));
  const std::string report(util::trim(util::decode_lossy(got.report)));
  if (end.exited && !report.empty()) return std::unexpected(failure(report));
  // poppler's own allocator ends the process with these words when memory runs out.
  if (report.find("Out of memory") != std::string::npos) {
    return std::unexpected(failure(files::pdf::memory_refusal()));
  }
  const std::string how = end.exited ? "exit code " : "signal ";
  return std::unexpected(
      failure("the PDF reader ended unexpectedly (" + how + std::to_string(end.value) + ")"));
}

}  // namespace

namespace detail {

Result<PdfText> pdf_text(const std::filesystem::path& path, std::size_t byte_budget) {
  const auto file = open_pdf(path);
  if (!file) return std::unexpected(file.error());
  return read_through_reader(file->get(), byte_budget);
}

}  // namespace detail

Result<std::string> read_pdf(const std::filesystem::path& path) {
  auto read = detail::pdf_text(path, std::string::npos);
  if (!read) return std::unexpected(read.error());
  return std::move(read->text);
}

}  // namespace velto::computer::files
