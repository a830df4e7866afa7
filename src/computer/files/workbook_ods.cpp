// OpenDocument spreadsheets (.ods): every sheet is a table of content.xml, with rows and cells
// that may be repeated many times over. content.xml is parsed once as it inflates, up to the
// end of the last table that is shown.
#include <algorithm>
#include <charconv>
#include <optional>

#include "computer/files/workbook.hpp"
#include "computer/files/xml_stream.hpp"

namespace velto::computer::files::detail {
namespace {

// Sheets end here in the office suites; repeats reaching past it are cut, so that a few
// bytes cannot stand for billions of cells.
constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxCols = 16'384;
// Spaces that one <text:s> element may stand for.
constexpr std::uint64_t kMaxSpaces = 1024;

std::uint64_t repeat_of(const XmlAttributes& a, std::string_view name) {
  const std::string_view text = a.get(name);
  unsigned long long n = 1;
  if (!text.empty()) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec == std::errc::result_out_of_range) n = UINT64_MAX;
    if (ec == std::errc::invalid_argument) n = 1;
  }
  return n == 0 ? 1 : n;
}

// What a cell's attributes say of its value; `text` when the value is its paragraphs' text.
struct CellStart {
  std::optional<CellValue> value;
  bool has_value = false;
  bool text = false;
  bool error = false;
};

CellStart cell_start(const XmlAttributes& a) {
  CellStart cell;
  const std::string_view type = a.get("value-type");
  if (type.empty()) return cell;
  cell.has_value = true;
  // LibreOffice marks an error result with an extension attribute beside the standard type.
  if (a.any_equals("value-type", "error")) {
    cell.text = cell.error = true;
    return cell;
  }
  if (type == "float" || type == "percentage" || type == "currency") {
    const std::string_view text = a.get("value");
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size()) cell.value = v;
  } else if (type == "boolean") {
    const std::string_view text = a.get("boolean-value");
    if (text == "true" || text == "false") cell.value = text == "true";
  } else if (type == "date") {
    if (a.has("date-value")) cell.value = std::string(a.get("date-value"));
  } else if (type == "time") {
    if (a.has("time-value")) cell.value = std::string(a.get("time-value"));
  } else if (type == "string") {
    if (const std::string_view v = a.get("string-value"); !v.empty()) cell.value = std::string(v);
  }
  cell.text = !cell.value;
  return cell;
}

class ContentHandler final : public XmlHandler {
 public:
  explicit ContentHandler(const SheetLimits& limits)
      : limits_(limits), text_limit_(cell_text_limit(limits)) {}

  std::optional<std::string> error;
  std::vector<Sheet> sheets;

  void start(std::string_view name, const XmlAttributes& a) override {
    ++depth_;
    if (skip_ != 0) return;
    if (depth_ == 1) {
      if (name != "document-content") fail("content.xml is not an OpenDocument content part");
      return;
    }
    if (depth_ == 2 && name == "body" && !seen_body_) in_body_ = seen_body_ = true;
    if (depth_ == 3 && in_body_ && name == "spreadsheet" && !seen_sheet_) {
      in_spreadsheet_ = seen_sheet_ = true;
    }
    if (depth_ == 4 && in_spreadsheet_ && name == "table") {
      begin_table(a);
      return;
    }
    if (!in_table_) return;
    if (in_paragraph_) {
      paragraph_element(name, a);
    } else if (in_cell_) {
      if (depth_ == cell_depth_ + 1 && name == "p" && cell_.text) {
        if (paragraphs_++ > 0) append("\n");
        in_paragraph_ = true;
        paragraph_depth_ = depth_;
      } else {
        skip_ = depth_;
      }
    } else if (in_row_) {
      if (depth_ == row_depth_ + 1 && (name == "table-cell" || name == "covered-table-cell")) {
        begin_cell(a);
      } else {
        skip_ = depth_;
      }
    } else if (name == "table-row") {
      begin_row(a);
    } else if (name != "table-header-rows" && name != "table-rows" && name != "table-row-group") {
      skip_ = depth_;  // columns, shapes and the like hold no rows
    }
  }

  void end(std::string_view) override {
    if (skip_ != 0) {
      if (depth_ == skip_) skip_ = 0;
    } else if (in_paragraph_ && depth_ == paragraph_depth_) {
      in_paragraph_ = false;
    } else if (in_cell_ && depth_ == cell_depth_) {
      end_cell();
    } else if (in_row_ && depth_ == row_depth_) {
      end_row();
    } else if (in_table_ && depth_ == 4) {
      end_table();
    } else if (depth_ == 3) {
      in_spreadsheet_ = false;
    } else if (depth_ == 2) {
      in_body_ = false;
    }
    --depth_;
  }

  void text(std::string_view text) override {
    if (skip_ == 0 && in_paragraph_) append(text);
  }

 private:
  void fail(std::string text) {
    if (!error) error = std::move(text);
    stop();
  }

  void append(std::string_view text) {
    if (store_text_) append_capped(text_, text, text_limit_);
  }

  // Inside a paragraph: spans and links opened up, spaces, tabs and line breaks written out.
  void paragraph_element(std::string_view name, const XmlAttributes& a) {
    if (name == "s") {
      append(std::string(std::min(repeat_of(a, "c"), kMaxSpaces), ' '));
    } else if (name == "tab") {
      append("\t");
    } else if (name == "line-break") {
      append("\n");
    } else if (name == "annotation") {
      skip_ = depth_;
      return;
    } else {
      return;  // its text belongs to the paragraph
    }
    skip_ = depth_;  // nothing inside counts
  }

  void begin_table(const XmlAttributes& a) {
    if (sheets.size() == limits_.sheets) {
      stop();
      return;
    }
    in_table_ = true;
    sheets.push_back({std::string(a.get("name")), std::unexpected("")});
    range_.emplace(limits_.rows, limits_.byte_budget);
    next_row_ = 0;
  }

  void end_table() {
    in_table_ = false;
    range_->finish();
    sheets.back().range = std::move(*range_);
    range_.reset();
    if (sheets.size() == limits_.sheets) stop();
  }

  void begin_row(const XmlAttributes& a) {
    in_row_ = true;
    row_depth_ = depth_;
    row_repeat_ = repeat_of(a, "number-rows-repeated");
    keep_ = next_row_ < kMaxRows && range_->keeps(next_row_);
    run_ = RowRun{
        next_row_, next_row_ < kMaxRows ? std::min(row_repeat_, kMaxRows - next_row_) : 0, {}};
    col_ = 0;
    left_ = UINT64_MAX;
    right_ = 0;
  }

  void end_row() {
    in_row_ = false;
    if (next_row_ < kMaxRows) {
      if (keep_) {
        range_->add(std::move(run_));
      } else {
        range_->extend(run_.row, run_.repeat, left_, right_);
      }
    }
    next_row_ += std::min(row_repeat_, kMaxRows);
  }

  void begin_cell(const XmlAttributes& a) {
    in_cell_ = true;
    cell_depth_ = depth_;
    cols_ = repeat_of(a, "number-columns-repeated");
    cell_ = cell_start(a);
    paragraphs_ = 0;
    text_.clear();
    store_text_ = keep_ && col_ < kMaxCols && cell_.text;
  }

  void end_cell() {
    in_cell_ = false;
    if (cell_.has_value && col_ < kMaxCols && next_row_ < kMaxRows) {
      const std::uint64_t cols = std::min(cols_, kMaxCols - col_);
      if (keep_) {
        CellValue value = cell_.value   ? std::move(*cell_.value)
                          : cell_.error ? CellValue(ErrorValue{std::move(text_)})
                                        : CellValue(std::move(text_));
        run_.cells.push_back({col_, cols, std::move(value)});
      } else {
        left_ = std::min(left_, col_);
        right_ = std::max(right_, col_ + cols - 1);
      }
    }
    col_ += std::min(cols_, kMaxCols);
  }

  const SheetLimits& limits_;
  std::size_t text_limit_;
  std::size_t depth_ = 0;
  std::size_t skip_ = 0;  // the depth of an element whose content is passed over, or 0
  bool seen_body_ = false, in_body_ = false, seen_sheet_ = false, in_spreadsheet_ = false;
  bool in_table_ = false, in_row_ = false, in_cell_ = false, in_paragraph_ = false;
  std::size_t row_depth_ = 0, cell_depth_ = 0, paragraph_depth_ = 0;
  std::optional<Range> range_;
  std::uint64_t next_row_ = 0, row_repeat_ = 1, col_ = 0, cols_ = 1;
  std::uint64_t left_ = UINT64_MAX, right_ = 0;  // columns with values in a row not kept
  bool keep_ = false, store_text_ = false;
  RowRun run_;
  CellStart cell_;
  std::size_t paragraphs_ = 0;
  std::string text_;
};

}  // namespace

Sheets read_ods(const std::filesystem::path& path, const SheetLimits& limits) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  ContentHandler content(limits);
  if (auto parsed = parse_part(*zip, "content.xml", content); !parsed) {
    return std::unexpected(parsed.error().text);
  }
  if (content.error) return std::unexpected(*content.error);
  return std::move(content.sheets);
}

}  // namespace velto::computer::files::detail
