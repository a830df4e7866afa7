// PDF text from the reader process: the program hands it the checked file and takes its text,
// stopping it at a time limit; the reader limits its own memory.
#include "computer/files/pdf.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "computer/files/checked_open.hpp"
#include "computer/files/file_kind.hpp"
#include "computer/files/pdf_extract.hpp"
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

// The reader process gets this long for one document, from its start to its end, so that
// read_file answers within a few seconds whatever the file.
constexpr std::chrono::milliseconds kReaderTimeLimit{4000};
// The reader describes a failure in one line; no more of its standard error is kept.
constexpr std::size_t kMaxReaderReport = 4096;

std::string time_refusal() {
  return "reading it took longer than " + std::to_string(kReaderTimeLimit.count() / 1000) +
         " seconds, so it was stopped (the file may be damaged)";
}

struct ReaderOutput {
  std::string text;
  std::string report;  // its standard error
  bool ended = false;  // both streams ended before the deadline
};

// Reads the reader's two streams until both end, the deadline passes or the text holds
// `text_limit` bytes, the most the caller keeps.
ReaderOutput collect(platform::process::Child& reader,
                     std::chrono::steady_clock::time_point deadline, std::size_t text_limit) {
  const platform::UniqueFd out = reader.take_stdout();
  const platform::UniqueFd err = reader.take_stderr();
  ReaderOutput got;
  pollfd streams[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
  std::string* const into[2] = {&got.text, &got.report};
  const std::size_t limits[2] = {text_limit, kMaxReaderReport};
  char buffer[1 << 16];
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return got;
    const int ready = ::poll(streams, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return got;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const std::size_t room = limits[i] - into[i]->size();
      const ssize_t n = ::read(streams[i].fd, buffer, std::min(sizeof buffer, room));
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) into[i]->append(buffer, static_cast<std::size_t>(n));
      if (n <= 0 || into[i]->size() == limits[i]) streams[i].fd = -1;
    }
  }
  got.ended = true;
  return got;
}

// The text of the open PDF from a reader process, which reads it as its standard input.
[[nodiscard]] Result<std::string> read_through_reader(int file, std::size_t byte_budget) {
  namespace process = platform::process;
  process::Command command{platform::programs::pdf_reader(), {}};
  if (byte_budget != std::string::npos) command.args.push_back(std::to_string(byte_budget));
  auto reader = process::Child::start(command, process::Child::Streams::capture, file);
  if (!reader) {
    return std::unexpected(
        failure("the PDF reader could not start: " + util::os_error_text(reader.error())));
  }
  const auto deadline = std::chrono::steady_clock::now() + kReaderTimeLimit;
  ReaderOutput got = collect(*reader, deadline, byte_budget);
  if (got.text.size() == byte_budget) return std::move(got.text);  // all that is kept
  if (!got.ended) return std::unexpected(failure(time_refusal()));
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const auto status = reader->wait_for(std::max(left, std::chrono::milliseconds(0)));
  if (!status) return std::unexpected(failure(util::os_error_text(status.error())));
  if (!*status) return std::unexpected(failure(time_refusal()));
  const process::ExitStatus& end = **status;
  if (end.success()) return std::move(got.text);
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

Result<std::string> pdf_text(const std::filesystem::path& path, std::size_t byte_budget) {
  const auto file = open_pdf(path);
  if (!file) return std::unexpected(file.error());
  return read_through_reader(file->get(), byte_budget);
}

}  // namespace detail

Result<std::string> read_pdf(const std::filesystem::path& path) {
  return detail::pdf_text(path, std::string::npos);
}

}  // namespace velto::computer::files
