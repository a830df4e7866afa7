// OpenDocument spreadsheets (.ods): every sheet is a table of content.xml, with rows and cells
// that may be repeated many times over.
#include <algorithm>
#include <charconv>
#include <optional>

#include "computer/files/workbook.hpp"
#include "computer/files/workbook_xml_part.hpp"
#include "computer/files/xml_names.hpp"

namespace velto::computer::files::detail {
namespace {

// Sheets end here in the office suites; repeats reaching past it are cut, so that a few
// bytes cannot stand for billions of cells.
constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxCols = 16'384;

std::uint64_t repeat_of(const pugi::xml_node& node, std::string_view name) {
  const auto attr = attribute(node, name);
  const unsigned long long n = attr ? attr.as_ullong(1) : 1;
  return n == 0 ? 1 : n;
}

// The text of a paragraph: spans and links opened up, spaces, tabs and line breaks written out.
void paragraph_text(const pugi::xml_node& node, std::string& out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      out += c.value();
    } else if (is(c, "s")) {
      out.append(std::min<std::uint64_t>(repeat_of(c, "c"), 1024), ' ');
    } else if (is(c, "tab")) {
      out += '\t';
    } else if (is(c, "line-break")) {
      out += '\n';
    } else if (c.type() == pugi::node_element && !is(c, "annotation")) {
      paragraph_text(c, out);
    }
  }
}

std::string cell_paragraphs(const pugi::xml_node& cell) {
  std::string out;
  bool first = true;
  for (pugi::xml_node p : cell.children()) {
    if (!is(p, "p")) continue;
    if (!first) out += '\n';
    paragraph_text(p, out);
    first = false;
  }
  return out;
}

// LibreOffice marks an error result with an extension attribute beside the standard type.
bool is_error(const pugi::xml_node& cell) {
  for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
    if (local_name(a.name()) == "value-type" && std::string_view(a.value()) == "error") {
      return true;
    }
  }
  return false;
}

std::optional<CellValue> cell_value(const pugi::xml_node& cell) {
  const std::string_view type = attribute(cell, "value-type").value();
  if (type.empty()) return std::nullopt;
  if (is_error(cell)) return ErrorValue{cell_paragraphs(cell)};
  if (type == "float" || type == "percentage" || type == "currency") {
    const std::string_view text = attribute(cell, "value").value();
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size()) return v;
  } else if (type == "boolean") {
    const std::string_view text = attribute(cell, "boolean-value").value();
    if (text == "true" || text == "false") return text == "true";
  } else if (type == "date") {
    if (const auto a = attribute(cell, "date-value")) return std::string(a.value());
  } else if (type == "time") {
    if (const auto a = attribute(cell, "time-value")) return std::string(a.value());
  } else if (type == "string") {
    const auto a = attribute(cell, "string-value");
    if (a && *a.value() != '\0') return std::string(a.value());
  }
  return cell_paragraphs(cell);
}

class Sheet {
 public:
  explicit Sheet(std::uint64_t keep_rows) : range_(keep_rows) {}

  void rows_of(const pugi::xml_node& node) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
      if (is(c, "table-row")) {
        row(c);
      } else if (is(c, "table-header-rows") || is(c, "table-rows") || is(c, "table-row-group")) {
        rows_of(c);
      }
    }
  }
  Range take() {
    range_.finish();
    return std::move(range_);
  }

 private:
  void row(const pugi::xml_node& node) {
    const std::uint64_t repeat = repeat_of(node, "number-rows-repeated");
    if (next_row_ < kMaxRows) {
      RowRun run{next_row_, std::min(repeat, kMaxRows - next_row_), {}};
      std::uint64_t col = 0;
      for (pugi::xml_node c : node.children()) {
        if (!is(c, "table-cell") && !is(c, "covered-table-cell")) continue;
        const std::uint64_t cols = repeat_of(c, "number-columns-repeated");
        if (col < kMaxCols) {
          if (auto value = cell_value(c)) {
            run.cells.push_back({col, std::min(cols, kMaxCols - col), std::move(*value)});
          }
        }
        col += std::min(cols, kMaxCols);
      }
      range_.add(std::move(run));
    }
    next_row_ += std::min(repeat, kMaxRows);
  }

  std::uint64_t next_row_ = 0;
  Range range_;
};

class OdsWorkbook final : public Workbook {
 public:
  explicit OdsWorkbook(std::unique_ptr<XmlPart> content) : content_(std::move(content)) {
    const pugi::xml_node body = child(child(content_->doc, "document-content"), "body");
    for (pugi::xml_node table : child(body, "spreadsheet").children()) {
      if (!is(table, "table")) continue;
      names_.emplace_back(attribute(table, "name").value());
      tables_.push_back(table);
    }
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  [[nodiscard]] std::expected<Range, std::string> range(std::size_t index,
                                                        std::uint64_t keep_rows) override {
    if (index >= tables_.size()) return std::unexpected("no such sheet");
    Sheet sheet(keep_rows);
    sheet.rows_of(tables_[index]);
    return sheet.take();
  }

 private:
  std::unique_ptr<XmlPart> content_;
  std::vector<std::string> names_;
  std::vector<pugi::xml_node> tables_;
};

}  // namespace

OpenedWorkbook open_ods(const std::filesystem::path& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  // Text of white space only is kept: a blank span between two words is part of the text.
  auto content = load_part(*zip, "content.xml", pugi::parse_default | pugi::parse_ws_pcdata);
  if (!content) return std::unexpected(content.error());
  if (!child((*content)->doc, "document-content")) {
    return std::unexpected("content.xml is not an OpenDocument content part");
  }
  return std::make_unique<OdsWorkbook>(std::move(*content));
}

}  // namespace velto::computer::files::detail
