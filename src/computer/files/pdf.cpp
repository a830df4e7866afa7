// PDF text through poppler, page by page in reading order.
#include "computer/files/pdf.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/stat.h>

#include <memory>
#include <mutex>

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

}  // namespace

namespace detail {

Result<std::string> pdf_text(const std::filesystem::path& path, std::size_t byte_budget) {
  // The extractor would wait forever on a named pipe without a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return std::unexpected(failure("not a regular file"));
  }
  quiet_poppler();
  last_report.clear();
  try {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.native()));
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
