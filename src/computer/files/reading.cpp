// Reading one file as text: plain files as they are, Office documents, spreadsheets and PDF
// files turned into text first, everything capped at a number of characters.
#include "computer/files/reading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "computer/files/checked_open.hpp"
#include "computer/files/file_kind.hpp"
#include "computer/files/home.hpp"
#include "computer/files/office_text_scanner.hpp"
#include "computer/files/pdf.hpp"
#include "computer/files/resolve.hpp"
#include "computer/files/spreadsheet.hpp"
#include "computer/files/zip_archive.hpp"
#include "util/bounded_read.hpp"
#include "util/os_error.hpp"
#include "util/text.hpp"

namespace velto::computer::files {
namespace {

constexpr std::size_t kMaxChars = 200'000;
// Text longer than this many bytes surely holds more than kMaxChars characters, so readers may
// stop there without changing the result.
constexpr std::size_t kByteBudget = 4 * (kMaxChars + 1);
// A plain file is read no further than this: the characters that can be kept all begin within
// kByteBudget bytes and end within the next three, so the result stays that of the whole file.
constexpr std::size_t kPlainLimit = kByteBudget + 4;
constexpr std::size_t kBinaryProbe = 4096;
constexpr int kMaxSlides = 200;

ComputerError message(std::string text) {
  return ComputerError::message_only(std::move(text));
}

std::string extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : detail::lower_name(name.substr(dot + 1));
}

[[nodiscard]] Result<std::string> plain_text(const std::filesystem::path& path) {
  const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(message(util::os_error_text(errno)));
  const auto read = util::read_at_most(file.get(), kPlainLimit);
  if (!read) return std::unexpected(message(util::os_error_text(read.error())));
  const std::string& bytes = *read;
  if (std::string_view(bytes).substr(0, kBinaryProbe).find('\0') != std::string_view::npos) {
    return std::unexpected(
        message("This looks like a binary file I can't read as text. Open it with "
                "user_computer_open instead."));
  }
  return util::decode_lossy(bytes);
}

// Scans one part of a .docx or .pptx into `out` as it inflates, stopping once it has appended
// more than `max_chars` characters; the error says why the part cannot be read (then `out` may
// hold some of its text).
[[nodiscard]] std::expected<void, detail::ZipError> scan_part(
    detail::ZipArchive& zip, std::string_view name, std::string_view tag,
    std::string_view paragraph_end, std::string& out, std::size_t max_chars) {
  detail::OfficeTextScanner scanner(tag, paragraph_end, out, max_chars);
  auto read = zip.stream(
      name, [&scanner](std::string_view piece) { return scanner.feed(piece); }, true);
  if (!read) return read;
  scanner.finish();
  return {};
}

[[nodiscard]] Result<std::string> docx_text(const std::filesystem::path& path) {
  const auto refused = [] { return std::unexpected(message("Could not open this .docx file.")); };
  auto zip = detail::ZipArchive::open(path);
  if (!zip) return refused();
  std::string out;
  if (!scan_part(*zip, "word/document.xml", "w:t", "</w:p>", out, kMaxChars)) return refused();
  return out;
}

[[nodiscard]] Result<std::string> pptx_text(const std::filesystem::path& path) {
  const auto refused = [] { return std::unexpected(message("Could not open this .pptx file.")); };
  auto zip = detail::ZipArchive::open(path);
  if (!zip) return refused();
  std::string out;
  std::size_t chars = 0;  // in out
  // Slides are read up to the first one that is missing or cannot be read, and no further than
  // the text that is kept.
  for (int n = 1; n <= kMaxSlides && chars <= kMaxChars; ++n) {
    const std::size_t mark = out.size();
    out += "--- Slide " + std::to_string(n) + " ---\n";
    auto read = scan_part(*zip, "ppt/slides/slide" + std::to_string(n) + ".xml", "a:t", "</a:p>",
                          out, kMaxChars - std::min(chars, kMaxChars));
    if (!read) {
      if (read.error().too_large) return refused();
      out.resize(mark);
      break;
    }
    out += "\n";
    chars += util::char_count(std::string_view(out).substr(mark));
  }
  if (out.empty()) return refused();
  return out;
}

// The text of the file at `path`, whose type is `mode`, for every kind but PDF.
[[nodiscard]] Result<std::string> document_text(const std::filesystem::path& path,
                                                const std::string& format, mode_t mode) {
  // The spreadsheet reader (like the PDF reader) refuses what is not a regular file in its own
  // message; for the other kinds it is refused here, before anything opens it for reading.
  if (format == "xlsx" || format == "xlsm" || format == "xls" || format == "ods") {
    return detail::sheet_text(path, format, kByteBudget);
  }
  if (auto special = detail::not_a_regular_file(mode)) {
    return std::unexpected(detail::special_file_refusal(*special));
  }
  if (format == "docx") return docx_text(path);
  if (format == "pptx") return pptx_text(path);
  return plain_text(path);
}

// The text of the file at `path`, whose type is `mode`; only a PDF's reading may be cut short.
[[nodiscard]] Result<detail::PdfText> text_of(const std::filesystem::path& path,
                                              const std::string& format, mode_t mode) {
  if (format == "pdf") return detail::pdf_text(path, kByteBudget);
  auto text = document_text(path, format, mode);
  if (!text) return std::unexpected(text.error());
  return detail::PdfText{std::move(*text)};
}

// A reader's failure may name the path it opened, the descriptor's; the agent is told the file's.
ComputerError naming_the_file(ComputerError error, const std::string& opened,
                              const std::filesystem::path& path) {
  std::string& text = error.message;
  for (std::size_t at = 0; (at = text.find(opened, at)) != std::string::npos;) {
    const std::size_t end = at + opened.size();
    if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      at = end;  // another descriptor's number that begins with the same digits
      continue;
    }
    text.replace(at, opened.size(), path.native());
    at += path.native().size();
  }
  return error;
}

}  // namespace

JsonResult read(std::string_view raw) {
  auto resolved = resolve(raw, true);
  if (!resolved) return std::unexpected(resolved.error());
  const std::filesystem::path& path = resolved->path;
  // The file the checks passed is opened once; every reader reads it through its descriptor.
  auto file = detail::open_checked(path, O_PATH);
  if (!file) return std::unexpected(file.error());
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return std::unexpected(message(util::os_error_text(errno)));
  if (S_ISDIR(st.st_mode)) {
    return std::unexpected(message("That is a folder. Use user_computer_list_files."));
  }
  const std::string format = extension_of(path);
  // Reopened through the descriptor, the path names this very file, so its type stays `st`'s.
  const std::string opened = detail::descriptor_path(file->get());
  auto text = text_of(opened, format, st.st_mode);
  if (!text) return std::unexpected(naming_the_file(text.error(), opened, path));

  const std::string_view kept = util::clip(text->text, kMaxChars);
  const bool truncated = text->cut || kept.size() < text->text.size();
  return util::Json{{"format", format},
                    {"path", display(path)},
                    {"text", std::string(kept)},
                    {"truncated", truncated}};
}

}  // namespace velto::computer::files
