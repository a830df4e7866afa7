#pragma once
// File actions of Computer use: every path is resolved against the user's home folder, which
// is the only place the agent may list, search, read or write, and never inside a private
// (hidden, Library or AppData) folder. All functions block; callers run them off the main thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "computer/error.hpp"

namespace velto::computer::files {

// A path that passed the home-folder rules.
struct ResolvedPath {
  std::filesystem::path path;  // absolute and canonical (existing part canonical, rest appended)
  std::string area;            // the area the user approves: "~", "~/Documents", "~/notes.txt"
};

// Resolves an agent's path text against the home folder. With must_exist, a missing path is
// refused with "Not found: {}".
Result<ResolvedPath> resolve(std::string_view raw, bool must_exist);
// "~/" and the path below the home folder, else the full path.
std::string display(const std::filesystem::path& path);
// Whether listing and search leave out an entry of this name (hidden, node_modules, Library,
// AppData).
bool skip(std::string_view name);

// Approval subjects: "files in {area}" and "change files in {area}".
Result<std::string> read_subject(std::string_view raw);
Result<std::string> write_subject(std::string_view raw);

// The entries of one folder (at most 300).
JsonResult list(std::string_view raw);
// Writes a plain-text file; mode is "create", "overwrite" or "append".
JsonResult write(std::string_view raw, std::string_view content, std::string_view mode);
// Names containing the query below a folder (absent: the home folder).
JsonResult search(std::string_view query, std::optional<std::string_view> folder = std::nullopt);

// The text of one file: plain text, .docx, .pptx, spreadsheets and PDF.
JsonResult read(std::string_view raw);
// The text of a whole PDF document.
Result<std::string> read_pdf(const std::filesystem::path& path);
// One entry of a ZIP file as UTF-8 text; none on any failure (CRC-32 verified).
std::optional<std::string> zip_entry(const std::filesystem::path& path, std::string_view name);
// The text runs of an Office XML part: runs of the text tag, a line per paragraph end.
std::string office_xml_text(std::string_view xml, std::string_view tag,
                            std::string_view paragraph_end);
// The text of the first sheets of a workbook (.xlsx, .xlsm, .xls, .ods).
Result<std::string> read_sheet(const std::filesystem::path& path);

}  // namespace velto::computer::files
