// Office Open XML workbooks (.xlsx, .xlsm): the workbook part names the sheets, its relations
// lead to each sheet's part, cells refer to the shared strings by index. Every part is parsed
// as it inflates; the shared strings are read after the sheets, keeping only those that the
// kept cells use.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "computer/files/workbook.hpp"
#include "computer/files/xml_stream.hpp"

namespace velto::computer::files::detail {
namespace {

constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxCols = 16'384;

// A relation's target, relative to the folder of the part that names it, as a ZIP entry name.
std::string part_name(std::string_view folder, std::string_view target) {
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(folder) + "/" + std::string(target);
  std::vector<std::string> kept;
  std::size_t i = 0;
  while (i <= joined.size()) {
    std::size_t end = joined.find('/', i);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(i, end - i);
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (const auto& k : kept) out += (out.empty() ? "" : "/") + k;
  return out;
}

std::string folder_of(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(name.substr(0, slash));
}

// Relation id -> target part, and relation type -> first target, of one part.
struct Relations {
  std::vector<std::pair<std::string, std::string>> by_id;
  std::vector<std::pair<std::string, std::string>> by_type;
  std::string find_type(std::string_view suffix) const {
    for (const auto& [type, target] : by_type) {
      if (std::string_view(type).ends_with(suffix)) return target;
    }
    return {};
  }
};

class RelationsHandler final : public XmlHandler {
 public:
  RelationsHandler(std::string folder, Relations& out) : folder_(std::move(folder)), out_(out) {}
  void start(std::string_view name, const XmlAttributes& a) override {
    ++depth_;
    if (depth_ != 2 || name != "Relationship") return;
    const std::string target = part_name(folder_, a.get("Target"));
    out_.by_id.emplace_back(a.get("Id"), target);
    out_.by_type.emplace_back(a.get("Type"), target);
  }
  void end(std::string_view) override { --depth_; }
  void text(std::string_view) override {}

 private:
  std::string folder_;
  Relations& out_;
  int depth_ = 0;
};

// The relations of a part; none when it has no readable relations part. An error only for a
// relations part that inflates past the archive's limit.
[[nodiscard]] std::expected<Relations, ZipError> relations(ZipArchive& zip, std::string_view part) {
  const std::string folder = folder_of(part);
  const std::string file = std::string(part.substr(folder.empty() ? 0 : folder.size() + 1));
  const std::string rels = (folder.empty() ? "" : folder + "/") + "_rels/" + file + ".rels";
  Relations out;
  RelationsHandler handler(folder, out);
  if (auto parsed = parse_part(zip, rels, handler); !parsed) {
    if (parsed.error().too_large) return std::unexpected(std::move(parsed.error()));
    return Relations{};
  }
  return out;
}

// The sheets of the workbook part: each one's name and relation id.
class WorkbookHandler final : public XmlHandler {
 public:
  std::vector<std::pair<std::string, std::string>> sheets;

  void start(std::string_view name, const XmlAttributes& a) override {
    ++depth_;
    if (depth_ == 2 && name == "sheets" && !seen_sheets_) in_sheets_ = seen_sheets_ = true;
    if (depth_ == 3 && in_sheets_ && name == "sheet") {
      sheets.emplace_back(a.get("name"), a.get("id"));
    }
  }
  void end(std::string_view) override {
    if (depth_ == 2 && in_sheets_) {
      in_sheets_ = false;
      stop();  // nothing else of the workbook part is needed
    }
    --depth_;
  }
  void text(std::string_view) override {}

 private:
  int depth_ = 0;
  bool in_sheets_ = false;
  bool seen_sheets_ = false;
};

// Collects the text of a string item (<si> or <is>): its own <t>, or the <t> of each rich-text
// run <r>; phonetic runs are left out. Depths are counted from the item's element.
class ItemText {
 public:
  void start(int depth, std::string_view name) {
    if (depth == 1 && name == "t") {
      in_text_ = true;
      text_depth_ = depth;
    } else if (depth == 1 && name == "r") {
      in_run_ = true;
      run_text_seen_ = false;
    } else if (depth == 2 && in_run_ && name == "t" && !run_text_seen_) {
      in_text_ = run_text_seen_ = true;
      text_depth_ = depth;
    }
  }
  void end(int depth) {
    if (in_text_ && depth == text_depth_) in_text_ = false;
    if (depth == 1) in_run_ = false;
  }
  void text(std::string_view text, std::string& out, std::size_t limit) const {
    if (in_text_) append_capped(out, text, limit);
  }

 private:
  bool in_text_ = false;
  int text_depth_ = 0;
  bool in_run_ = false;
  bool run_text_seen_ = false;
};

// "AB12" -> column 27 and row 11 (0-based); false for anything else.
bool parse_reference(std::string_view ref, std::uint64_t& row, std::uint64_t& col) {
  std::size_t i = 0;
  std::uint64_t c = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    c = c * 26 +
        static_cast<std::uint64_t>(std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
    if (c > kMaxCols) return false;
  }
  std::uint64_t r = 0;
  const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  if (i == 0 || ec != std::errc() || end != ref.data() + ref.size() || r == 0) return false;
  row = r - 1;
  col = c - 1;
  return true;
}

CellValue number(std::string_view text) {
  std::int64_t whole = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (ec == std::errc() && end == text.data() + text.size()) return whole;
  double real = 0;
  auto [rend, rec] = std::from_chars(text.data(), text.data() + text.size(), real);
  if (rec == std::errc() && rend == text.data() + text.size()) return real;
  return std::string(text);
}

// One worksheet part: its rows into a range, keeping the cells of the rows that can be shown.
class SheetHandler final : public XmlHandler {
 public:
  explicit SheetHandler(const SheetLimits& limits)
      : range_(limits.rows, limits.byte_budget), limit_(cell_text_limit(limits)) {}

  std::optional<std::string> error;
  std::uint64_t max_shared = 0;  // the highest shared string index plus one, over all cells

  Range take() {
    range_.finish();
    return std::move(range_);
  }

  void start(std::string_view name, const XmlAttributes& a) override {
    ++depth_;
    if (depth_ == 1) {
      if (name != "worksheet") fail("not a worksheet");
      return;
    }
    if (depth_ == 2 && name == "sheetData" && !seen_data_) in_data_ = seen_data_ = true;
    if (!in_data_) return;
    if (depth_ == 3 && name == "row") {
      begin_row(a);
    } else if (depth_ == 4 && in_row_ && name == "c") {
      begin_cell(a);
    } else if (depth_ == 5 && in_cell_) {
      if (name == "v" && !seen_v_) in_v_ = seen_v_ = true;
      if (name == "is" && !seen_is_) in_is_ = seen_is_ = true;
    } else if (depth_ > 5 && in_is_) {
      item_.start(depth_ - 5, name);
    }
  }

  void end(std::string_view) override {
    if (in_is_ && depth_ > 5) item_.end(depth_ - 5);
    if (depth_ == 5) in_v_ = in_is_ = false;
    if (depth_ == 4 && in_cell_) end_cell();
    if (depth_ == 3 && in_row_) end_row();
    if (depth_ == 2) in_data_ = false;
    --depth_;
  }

  void text(std::string_view text) override {
    if (in_v_) append_capped(v_, text, limit_);
    if (in_is_) item_.text(text, is_, limit_);
  }

 private:
  void fail(std::string text) {
    if (!error) error = std::move(text);
    stop();
  }

  void begin_row(const XmlAttributes& a) {
    in_row_ = true;
    row_ = next_row_;
    if (a.has("r")) {
      const std::string_view r = a.get("r");
      std::uint64_t n = 0;
      std::from_chars(r.data(), r.data() + r.size(), n);
      row_ = n - 1;  // a missing or zero number wraps beyond every sheet
    }
    next_row_ = row_ + 1;
    skip_row_ = row_ >= kMaxRows;
    keep_ = !skip_row_ && range_.keeps(row_);
    run_ = RowRun{row_, 1, {}};
    next_col_ = 0;
    left_ = UINT64_MAX;
    right_ = 0;
  }

  void begin_cell(const XmlAttributes& a) {
    in_cell_ = true;
    seen_v_ = seen_is_ = false;
    v_.clear();
    is_.clear();
    type_ = a.get("t");
    col_ = next_col_;
    std::uint64_t r = row_;
    if (a.has("r") && !parse_reference(a.get("r"), r, col_)) {
      fail("bad cell reference " + std::string(a.get("r")));
    }
    next_col_ = col_ + 1;
  }

  void end_cell() {
    in_cell_ = false;
    auto value = cell_value();
    if (!value || skip_row_) return;
    if (keep_) {
      run_.cells.push_back({col_, 1, std::move(*value)});
    } else {
      left_ = std::min(left_, col_);
      right_ = std::max(right_, col_);
    }
  }

  void end_row() {
    in_row_ = false;
    if (skip_row_) return;
    if (keep_) {
      range_.add(std::move(run_));
    } else {
      range_.extend(row_, 1, left_, right_);
    }
  }

  // The cell's value; none for a cell without one.
  std::optional<CellValue> cell_value() {
    if (type_ == "inlineStr") return CellValue(std::move(is_));
    if (!seen_v_) return std::nullopt;
    if (type_.empty() || type_ == "n") {
      if (v_.empty()) return std::nullopt;
      return number(v_);
    }
    if (type_ == "s") {
      std::uint64_t i = 0;
      const auto [end, ec] = std::from_chars(v_.data(), v_.data() + v_.size(), i);
      if (ec != std::errc() || end != v_.data() + v_.size()) {
        fail("bad shared string index " + v_);
        return std::nullopt;
      }
      max_shared = std::max(max_shared, i + 1);
      return CellValue(SharedString{i});
    }
    if (type_ == "b") {
      if (v_ == "1" || v_ == "true") return CellValue(true);
      if (v_ == "0" || v_ == "false") return CellValue(false);
    }
    if (type_ == "e") {
      // Excel stores the "data is being fetched" error under a longer name than it shows.
      return CellValue(ErrorValue{v_ == "#GETTING_DATA" ? "#DATA!" : std::move(v_)});
    }
    return CellValue(std::move(v_));  // "str", "d" and anything else
  }

  Range range_;
  std::size_t limit_;
  int depth_ = 0;
  bool seen_data_ = false, in_data_ = false;
  bool in_row_ = false, skip_row_ = false, keep_ = false;
  bool in_cell_ = false, seen_v_ = false, in_v_ = false, seen_is_ = false, in_is_ = false;
  std::uint64_t next_row_ = 0, row_ = 0, next_col_ = 0, col_ = 0;
  std::uint64_t left_ = UINT64_MAX, right_ = 0;  // columns with values in a row not kept
  RowRun run_;
  std::string type_, v_, is_;
  ItemText item_;
};

// The shared string items that the kept cells use, by index, and the number of items.
class SharedStringsHandler final : public XmlHandler {
 public:
  SharedStringsHandler(std::vector<std::uint64_t> wanted, std::size_t limit)
      : wanted_(std::move(wanted)), texts_(wanted_.size()), limit_(limit) {}

  std::uint64_t count = 0;

  // The text of a wanted index.
  std::string* text_of(std::uint64_t index) {
    const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), index);
    return it != wanted_.end() && *it == index ? &texts_[it - wanted_.begin()] : nullptr;
  }

  void start(std::string_view name, const XmlAttributes&) override {
    ++depth_;
    if (depth_ == 2 && name == "si") {
      current_ = text_of(count);
      ++count;
    } else if (depth_ > 2 && current_ != nullptr) {
      item_.start(depth_ - 2, name);
    }
  }
  void end(std::string_view) override {
    if (depth_ > 2 && current_ != nullptr) item_.end(depth_ - 2);
    if (depth_ == 2) current_ = nullptr;
    --depth_;
  }
  void text(std::string_view text) override {
    if (current_ != nullptr) item_.text(text, *current_, limit_);
  }

 private:
  std::vector<std::uint64_t> wanted_;  // sorted, no two alike
  std::vector<std::string> texts_;
  std::size_t limit_;
  int depth_ = 0;
  std::string* current_ = nullptr;
  ItemText item_;
};

std::string describe(const ZipError& error) {
  return error.text;
}

}  // namespace

Sheets read_xlsx(const std::filesystem::path& path, const SheetLimits& limits) {
  auto opened = ZipArchive::open(path);
  if (!opened) return std::unexpected(opened.error());
  ZipArchive& zip = *opened;

  auto package = relations(zip, "");
  if (!package) return std::unexpected(describe(package.error()));
  std::string main = package->find_type("/officeDocument");
  if (main.empty()) main = "xl/workbook.xml";
  WorkbookHandler book;
  if (auto parsed = parse_part(zip, main, book); !parsed) {
    return std::unexpected(describe(parsed.error()));
  }
  auto rels = relations(zip, main);
  if (!rels) return std::unexpected(describe(rels.error()));

  std::vector<Sheet> sheets;
  std::vector<std::uint64_t> max_shared;
  for (std::size_t i = 0; i < book.sheets.size() && i < limits.sheets; ++i) {
    const auto& [name, id] = book.sheets[i];
    std::string part;
    for (const auto& [rid, target] : rels->by_id) {
      if (rid == id) part = target;
    }
    Sheet sheet{name, std::unexpected("the sheet has no part")};
    SheetHandler handler(limits);
    if (!part.empty()) {
      auto parsed = parse_part(zip, part, handler);
      if (!parsed && parsed.error().too_large) return std::unexpected(describe(parsed.error()));
      if (!parsed) {
        sheet.range = std::unexpected(describe(parsed.error()));
      } else if (handler.error) {
        sheet.range = std::unexpected(*handler.error);
      } else {
        sheet.range = handler.take();
      }
    }
    max_shared.push_back(handler.max_shared);
    sheets.push_back(std::move(sheet));
  }

  // The shared strings of the kept cells, looked up in one pass over the shared strings part.
  std::vector<std::uint64_t> wanted;
  for (const Sheet& sheet : sheets) {
    if (!sheet.range) continue;
    const std::vector<std::uint64_t> used = sheet.range->shared_indices();
    wanted.insert(wanted.end(), used.begin(), used.end());
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  SharedStringsHandler strings(std::move(wanted), cell_text_limit(limits));
  if (const std::string part = rels->find_type("/sharedStrings"); !part.empty()) {
    if (auto parsed = parse_part(zip, part, strings); !parsed) {
      return std::unexpected(describe(parsed.error()));
    }
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (!sheets[i].range) continue;
    if (max_shared[i] > strings.count) {
      sheets[i].range =
          std::unexpected("bad shared string index " + std::to_string(max_shared[i] - 1));
      continue;
    }
    sheets[i].range->resolve_shared([&](std::uint64_t index) -> std::string_view {
      const std::string* text = strings.text_of(index);
      return text != nullptr ? std::string_view(*text) : std::string_view();
    });
  }
  return sheets;
}

}  // namespace velto::computer::files::detail
