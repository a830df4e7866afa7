#include "computer/files/pdf_extract.hpp"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace velto::computer::files::pdf {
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

}  // namespace

std::string memory_refusal() {
  return "reading it needed more than " + std::to_string(kReaderMemoryLimit >> 20) +
         " MB of memory, so it was stopped (the file may be damaged)";
}

std::expected<void, std::string> extract_pages(const std::string& path, std::size_t byte_budget,
                                               const PageSink& sink) {
  quiet_poppler();
  last_report.clear();
  try {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc) {
      return std::unexpected(last_report.empty() ? "not a PDF document or damaged" : last_report);
    }
    if (doc->is_locked()) return std::unexpected("the document is password-protected");
    const int pages = std::max(doc->pages(), 0);
    sink.count(static_cast<std::size_t>(pages));
    std::size_t given = 0;  // bytes
    for (int i = 0; i < pages && given <= byte_budget; ++i) {
      std::string text;
      if (std::unique_ptr<poppler::page> page(doc->create_page(i)); page) {
        const poppler::byte_array bytes =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        text.assign(bytes.data(), bytes.size());
        if (!text.empty() && text.back() != '\n') text += '\n';
      }
      given += text.size();
      sink.page(text);
    }
    return {};
  } catch (const std::bad_alloc&) {
    return std::unexpected(memory_refusal());
  } catch (const std::exception& e) {
    return std::unexpected(e.what());
  }
}

}  // namespace velto::computer::files::pdf
