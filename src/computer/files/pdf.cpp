// PDF text through poppler, page by page in reading order.
#include "computer/files/pdf.hpp"

#include <fcntl.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "computer/files/checked_open.hpp"
#include "computer/files/file_kind.hpp"
#include "platform/unique_fd.hpp"
#include "util/bounded_read.hpp"
#include "util/os_error.hpp"

namespace velto::computer::files {
namespace {

// poppler reports problems through one process-wide callback; keep the last report of this
// thread as the description of a failure instead of printing it.
thread_local std::string last_report;

void keep_report(const std::string& message, void*) {
  last_report = message;
}

void quiet_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(&keep_report, nullptr); });
}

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
  // The extractor opens the file anew, from its start.
  const auto start = util::read_at_most(file.get(), kHeaderWindow);
  if (!start) return std::unexpected(failure(util::os_error_text(start.error())));
  if (start->find(kHeader) == std::string::npos) {
    return std::unexpected(failure("not a PDF document (no \"" + std::string(kHeader) +
                                   "\" header in its first " + std::to_string(kHeaderWindow) +
                                   " bytes)"));
  }
  return file;
}

}  // namespace

namespace detail {

Result<std::string> pdf_text(const std::filesystem::path& path, std::size_t byte_budget) {
  const auto file = open_pdf(path);
  if (!file) return std::unexpected(file.error());
  quiet_poppler();
  last_report.clear();
  try {
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_file(detail::descriptor_path(file->get())));
    if (!doc) {
      return std::unexpected(
          failure(last_report.empty() ? "not a PDF document or damaged" : last_report));
    }
    if (doc->is_locked()) return std::unexpected(failure("the document is password-protected"));
    std::string text;
    const int pages = doc->pages();
    for (int i = 0; i < pages && text.size() <= byte_budget; ++i) {
      std::unique_ptr<poppler::page> page(doc->create_page(i));
      if (!page) continue;
      const poppler::byte_array bytes =
          page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
      text.append(bytes.data(), bytes.size());
      if (!text.empty() && text.back() != '\n') text += '\n';
    }
    return text;
  } catch (const std::exception& e) {
    return std::unexpected(failure(e.what()));
  }
}

}  // namespace detail

Result<std::string> read_pdf(const std::filesystem::path& path) {
  return detail::pdf_text(path, std::string::npos);
}

}  // namespace velto::computer::files
