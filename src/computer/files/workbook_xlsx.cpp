// Office Open XML workbooks (.xlsx, .xlsm): the workbook part names the sheets, its relations
// lead to each sheet's part, cells refer to the shared strings by index.
#include <cctype>
#include <charconv>
#include <optional>

#include "computer/files/workbook.hpp"
#include "computer/files/workbook_xml_part.hpp"
#include "computer/files/xml_names.hpp"

namespace velto::computer::files::detail {
namespace {

constexpr std::uint64_t kMaxRows = 1'048'576;
constexpr std::uint64_t kMaxCols = 16'384;
// Text of an element that holds nothing else is kept in the element's own node: a third fewer
// nodes for a sheet of cells. Text of white space only is kept: a blank run between two formatted
// runs is part of the string.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_ws_pcdata;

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

Relations relations(const ZipArchive& zip, std::string_view part) {
  const std::string folder = folder_of(part);
  const std::string file = std::string(part.substr(folder.empty() ? 0 : folder.size() + 1));
  const std::string rels = (folder.empty() ? "" : folder + "/") + "_rels/" + file + ".rels";
  Relations out;
  auto loaded = load_part(zip, rels);
  if (!loaded) return out;
  for (pugi::xml_node rel : child((*loaded)->doc, "Relationships").children()) {
    if (!is(rel, "Relationship")) continue;
    const std::string target = part_name(folder, rel.attribute("Target").value());
    out.by_id.emplace_back(rel.attribute("Id").value(), target);
    out.by_type.emplace_back(rel.attribute("Type").value(), target);
  }
  return out;
}

// The text of a string item: its own text, or its rich-text runs; phonetic runs are left out.
std::string item_text(const pugi::xml_node& item) {
  std::string out;
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (is(c, "t")) {
      out += c.child_value();
    } else if (is(c, "r")) {
      out += child(c, "t").child_value();
    }
  }
  return out;
}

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

class XlsxWorkbook final : public Workbook {
 public:
  explicit XlsxWorkbook(ZipArchive zip) : zip_(std::move(zip)) {}

  [[nodiscard]] std::expected<void, std::string> load() {
    const Relations package = relations(zip_, "");
    std::string main = package.find_type("/officeDocument");
    if (main.empty()) main = "xl/workbook.xml";
    auto book = load_part(zip_, main);
    if (!book) return std::unexpected(book.error());
    const Relations rels = relations(zip_, main);
    const pugi::xml_node sheets = child(child((*book)->doc, "workbook"), "sheets");
    for (pugi::xml_node sheet : sheets.children()) {
      if (!is(sheet, "sheet")) continue;
      names_.emplace_back(sheet.attribute("name").value());
      const std::string id = attribute(sheet, "id").value();
      std::string target;
      for (const auto& [rid, part] : rels.by_id) {
        if (rid == id) target = part;
      }
      parts_.push_back(std::move(target));
    }
    if (const std::string strings = rels.find_type("/sharedStrings"); !strings.empty()) {
      auto sst = load_part(zip_, strings, kParse);
      if (!sst) return std::unexpected(sst.error());
      for (pugi::xml_node item : child((*sst)->doc, "sst").children()) {
        if (is(item, "si")) shared_.push_back(item_text(item));
      }
    }
    return {};
  }

  const std::vector<std::string>& sheet_names() const override { return names_; }

  [[nodiscard]] std::expected<Range, std::string> range(std::size_t index,
                                                        std::uint64_t keep_rows) override {
    if (index >= parts_.size() || parts_[index].empty()) {
      return std::unexpected("the sheet has no part");
    }
    auto part = load_part(zip_, parts_[index], kParse);
    if (!part) return std::unexpected(part.error());
    const pugi::xml_node sheet = child((*part)->doc, "worksheet");
    if (!sheet) return std::unexpected("not a worksheet");
    Range range(keep_rows);
    std::uint64_t next_row = 0;
    for (pugi::xml_node row : child(sheet, "sheetData").children()) {
      if (!is(row, "row")) continue;
      RowRun run;
      run.row = next_row;
      if (const auto r = row.attribute("r")) run.row = r.as_ullong() - 1;
      next_row = run.row + 1;
      if (run.row >= kMaxRows) continue;
      std::uint64_t next_col = 0;
      for (pugi::xml_node c : row.children()) {
        if (!is(c, "c")) continue;
        std::uint64_t r = run.row, col = next_col;
        if (const auto ref = c.attribute("r"); ref && !parse_reference(ref.value(), r, col)) {
          return std::unexpected(std::string("bad cell reference ") + ref.value());
        }
        next_col = col + 1;
        auto value = cell_value(c);
        if (!value) return std::unexpected(value.error());
        if (*value) run.cells.push_back({col, 1, std::move(**value)});
      }
      range.add(std::move(run));
    }
    range.finish();
    return range;
  }

 private:
  // The cell's value; none for a cell without one.
  [[nodiscard]] std::expected<std::optional<CellValue>, std::string> cell_value(
      const pugi::xml_node& c) const {
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") return CellValue(item_text(child(c, "is")));
    const pugi::xml_node v = child(c, "v");
    if (!v) return std::nullopt;
    const std::string_view text = v.child_value();
    if (type.empty() || type == "n") {
      if (text.empty()) return std::nullopt;
      return number(text);
    }
    if (type == "s") {
      std::size_t i = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
      if (ec != std::errc() || end != text.data() + text.size() || i >= shared_.size()) {
        return std::unexpected("bad shared string index " + std::string(text));
      }
      return CellValue(shared_[i]);
    }
    if (type == "b") {
      if (text == "1" || text == "true") return CellValue(true);
      if (text == "0" || text == "false") return CellValue(false);
    }
    if (type == "e") {
      // Excel stores the "data is being fetched" error under a longer name than it shows.
      return CellValue(ErrorValue{text == "#GETTING_DATA" ? "#DATA!" : std::string(text)});
    }
    return CellValue(std::string(text));  // "str", "d" and anything else
  }

  ZipArchive zip_;
  std::vector<std::string> names_;
  std::vector<std::string> parts_;
  std::vector<std::string> shared_;
};

}  // namespace

OpenedWorkbook open_xlsx(const std::filesystem::path& path) {
  auto zip = ZipArchive::open(path);
  if (!zip) return std::unexpected(zip.error());
  auto book = std::make_unique<XlsxWorkbook>(std::move(*zip));
  if (auto loaded = book->load(); !loaded) return std::unexpected(loaded.error());
  return book;
}

}  // namespace velto::computer::files::detail
