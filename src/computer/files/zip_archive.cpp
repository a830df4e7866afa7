#include "computer/files/zip_archive.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "util/text.hpp"

namespace velto::computer::files {
namespace detail {
namespace {

struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Entries are inflated this much at a time.
constexpr std::size_t kChunk = std::size_t{1} << 16;
// An entry read whole gets a buffer of its stated size, up to this much.
constexpr zip_uint64_t kMaxReserve = zip_uint64_t{64} << 20;

// The length of the UTF-8 sequence that this byte begins (1 for anything that begins none).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Checks UTF-8 that arrives in pieces: a sequence cut by the end of a piece waits for the next.
class Utf8Stream {
 public:
  bool feed(std::string_view piece) {
    if (!carry_.empty()) {
      const std::size_t need = sequence_length(static_cast<unsigned char>(carry_[0]));
      const std::size_t take = std::min(need - carry_.size(), piece.size());
      carry_.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (carry_.size() < need) return true;
      if (!util::is_valid_utf8(carry_)) return false;
      carry_.clear();
    }
    // A lead byte among the last three whose sequence reaches past the end is kept back.
    std::size_t split = piece.size();
    for (std::size_t k = 1; k <= 3 && k <= piece.size(); ++k) {
      const auto byte = static_cast<unsigned char>(piece[piece.size() - k]);
      if (byte < 0x80) break;
      if (byte >= 0xC0) {
        if (sequence_length(byte) > k) split = piece.size() - k;
        break;
      }
    }
    carry_.assign(piece.substr(split));
    return util::is_valid_utf8(piece.substr(0, split));
  }
  bool finish() const { return carry_.empty(); }

 private:
  std::string carry_;
};

}  // namespace

std::expected<ZipArchive, std::string> ZipArchive::open(const std::filesystem::path& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (zip == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  return ZipArchive(zip);
}

std::expected<void, ZipError> ZipArchive::stream(std::string_view name, const ZipSink& sink,
                                                 bool utf8) {
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(zip_.get(), key.c_str(), 0);
  if (index < 0) return std::unexpected(ZipError{"no such part"});
  const auto entry = static_cast<zip_uint64_t>(index);
  const auto too_large = [] {
    return std::unexpected(ZipError{
        "the document's parts inflate past " + std::to_string(kMaxInflated >> 20) + " MB", true});
  };
  // The size that the central directory states is refused before any inflating; the bytes
  // counted below hold an entry to it even when the stated size is wrong.
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_.get(), entry, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0 &&
      st.size > kMaxInflated - std::min(inflated_, kMaxInflated)) {
    return too_large();
  }
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(zip_.get(), entry, 0));
  if (!file) return std::unexpected(ZipError{zip_strerror(zip_.get())});

  Utf8Stream text;
  auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), buffer.get(), kChunk);
    if (n < 0) return std::unexpected(ZipError{zip_file_strerror(file.get())});
    // Only at the end has libzip checked the CRC-32.
    if (n == 0) break;
    inflated_ += static_cast<std::uint64_t>(n);
    if (inflated_ > kMaxInflated) return too_large();
    const std::string_view piece(buffer.get(), static_cast<std::size_t>(n));
    if (utf8 && !text.feed(piece)) return std::unexpected(ZipError{"not UTF-8"});
    if (!sink(piece)) return {};
  }
  if (utf8 && !text.finish()) return std::unexpected(ZipError{"not UTF-8"});
  return {};
}

std::expected<std::string, ZipError> ZipArchive::read(std::string_view name) {
  std::string data;
  // Sized from the central directory, which an entry may misstate: only so much is reserved.
  const zip_int64_t index = zip_name_locate(zip_.get(), std::string(name).c_str(), 0);
  zip_stat_t st;
  zip_stat_init(&st);
  if (index >= 0 && zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
      (st.valid & ZIP_STAT_SIZE) != 0) {
    data.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(st.size, kMaxReserve)));
  }
  auto done = stream(name, [&data](std::string_view piece) {
    data += piece;
    return true;
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return data;
}

}  // namespace detail

std::optional<std::string> zip_entry(const std::filesystem::path& path, std::string_view name) {
  auto archive = detail::ZipArchive::open(path);
  if (!archive) return std::nullopt;
  auto data = archive->read(name);
  if (!data || !util::is_valid_utf8(*data)) return std::nullopt;
  return std::move(*data);
}

}  // namespace velto::computer::files
