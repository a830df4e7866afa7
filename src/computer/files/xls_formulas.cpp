// Formula results of .xls worksheets. The workbook stream is a sequence of records (type, size,
// data); its first substream lists the sheets with the stream offset of each sheet's own
// substream, which holds the sheet's cell records up to its EOF record.
#include "computer/files/xls_formulas.hpp"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "util/text.hpp"

namespace velto::computer::files::detail {
namespace {

constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kBiff8 = 0x0600;
// Records that may stand between a formula and the STRING record of its text result.
constexpr std::uint16_t kSharedFormula = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;

struct Unref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GsfPtr = std::unique_ptr<T, Unref>;

std::string take_error(GError* error, std::string_view fallback) {
  if (error == nullptr) return std::string(fallback);
  std::string text = error->message;
  g_error_free(error);
  return text;
}

std::uint16_t u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(u16(p)) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}

struct Record {
  std::uint16_t type = 0;
  std::vector<std::uint8_t> data;
};

// Reads record after record; none at the end of the stream or on a truncated record.
class Records {
 public:
  explicit Records(GsfInput* input) : input_(input) {}

  bool seek(std::uint32_t offset) { return !gsf_input_seek(input_, offset, G_SEEK_SET); }

  std::optional<Record> next() {
    const guint8* header = gsf_input_read(input_, 4, nullptr);
    if (header == nullptr) return std::nullopt;
    Record record{u16(header), {}};
    const std::uint16_t size = u16(header + 2);
    if (size > 0) {
      const guint8* data = gsf_input_read(input_, size, nullptr);
      if (data == nullptr) return std::nullopt;
      record.data.assign(data, data + size);
    }
    return record;
  }

 private:
  GsfInput* input_;
};

// Error codes of a formula's error result.
std::string error_text(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    case 0x2B:
      return "#DATA!";
    default:
      return "#N/A";
  }
}

// A text of a STRING record: a character count, then characters of one or two bytes each, as
// the flag byte before them says; a CONTINUE record carries on with a flag byte of its own.
class StringReader {
 public:
  explicit StringReader(const Record& record) {
    if (record.data.size() < 3) return;
    left_ = u16(record.data.data());
    take(record.data, 2);
  }

  void more(const Record& cont) { take(cont.data, 0); }
  std::string text() const { return util::from_utf16(units_); }

 private:
  void take(const std::vector<std::uint8_t>& data, std::size_t at) {
    if (at >= data.size()) return;
    const bool wide = (data[at] & 0x01) != 0;
    for (std::size_t i = at + 1; left_ > 0;) {
      if (wide) {
        if (i + 2 > data.size()) break;
        units_.push_back(static_cast<char16_t>(u16(&data[i])));
        i += 2;
      } else {
        if (i >= data.size()) break;
        units_.push_back(static_cast<char16_t>(data[i]));
        i += 1;
      }
      --left_;
    }
  }

  std::size_t left_ = 0;
  std::u16string units_;
};

struct SheetOffsets {
  std::vector<std::uint32_t> offsets;
  bool readable = false;  // BIFF8 and not encrypted
};

SheetOffsets sheet_offsets(Records& records) {
  SheetOffsets sheets;
  auto bof = records.next();
  if (!bof || bof->type != kBof || bof->data.size() < 2 || u16(bof->data.data()) != kBiff8) {
    return sheets;
  }
  while (auto record = records.next()) {
    if (record->type == kEof) break;
    if (record->type == kFilePass) return sheets;
    if (record->type == kBoundSheet && record->data.size() >= 4) {
      sheets.offsets.push_back(u32(record->data.data()));
    }
  }
  sheets.readable = true;
  return sheets;
}

struct Cell {
  std::uint32_t row = 0;
  std::uint16_t col = 0;
};

FormulaRows sheet_formulas(Records& records) {
  FormulaRows rows;
  const auto add = [&rows](Cell cell, CellValue value) {
    rows[cell.row].push_back({cell.col, 1, std::move(value)});
  };
  auto bof = records.next();
  if (!bof || bof->type != kBof) return rows;
  // A formula whose text result is in the STRING record still to come.
  std::optional<Cell> awaiting;
  // The text being read, with the cell it belongs to: CONTINUE records may carry it on.
  std::optional<std::pair<Cell, StringReader>> text;
  while (auto record = records.next()) {
    if (record->type == kContinue && text) {
      text->second.more(*record);
      continue;
    }
    if (text) add(text->first, text->second.text());
    text.reset();
    if (record->type == kEof) break;
    if (record->type == kString && awaiting) {
      text.emplace(*awaiting, StringReader(*record));
      awaiting.reset();
      continue;
    }
    if (record->type == kSharedFormula || record->type == kArray || record->type == kTable) {
      continue;
    }
    awaiting.reset();
    if (record->type != kFormula || record->data.size() < 20) continue;
    const std::uint8_t* d = record->data.data();
    const Cell cell{u16(d), u16(d + 2)};
    // The result: a number, or a marker of 0xFFFF in its last two bytes and the kind first.
    const std::uint8_t* result = d + 6;
    if (u16(result + 6) != 0xFFFF) {
      double number = 0;
      std::memcpy(&number, result, sizeof number);
      add(cell, number);
      continue;
    }
    switch (result[0]) {
      case 0:
        awaiting = cell;
        break;
      case 1:
        add(cell, result[2] != 0);
        break;
      case 2:
        add(cell, ErrorValue{error_text(result[2])});
        break;
      case 3:
        add(cell, std::string());
        break;
      default:
        break;
    }
  }
  if (text) add(text->first, text->second.text());
  return rows;
}

}  // namespace

std::expected<FormulaRows, std::string> xls_formula_results(const std::filesystem::path& path,
                                                            std::size_t index) {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
  GError* error = nullptr;
  GsfPtr<GsfInput> file(gsf_input_stdio_new(path.c_str(), &error));
  if (!file) return std::unexpected(take_error(error, "the file cannot be read"));
  GsfPtr<GsfInfile> compound(gsf_infile_msole_new(file.get(), &error));
  if (!compound) {
    // Workbooks older than Excel 5 are plain record files, not compound files.
    g_clear_error(&error);
    return FormulaRows{};
  }
  GsfPtr<GsfInput> stream(gsf_infile_child_by_name(compound.get(), "Workbook"));
  if (!stream) return FormulaRows{};
  Records records(stream.get());
  const SheetOffsets sheets = sheet_offsets(records);
  if (!sheets.readable || index >= sheets.offsets.size()) return FormulaRows{};
  if (!records.seek(sheets.offsets[index])) return FormulaRows{};
  return sheet_formulas(records);
}

}  // namespace velto::computer::files::detail
