#include "computer/files/zip_archive.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/text.hpp"

namespace velto::computer::files {
namespace detail {
namespace {

struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Most entries are read into a buffer sized from the central directory; an untrusted size only
// reserves up to this much in advance.
constexpr zip_uint64_t kMaxReserve = 64u << 20;

}  // namespace

bool valid_utf8(std::string_view text) {
  // Every byte of a multi-byte sequence is 0x80 or above, so the text is valid exactly when each
  // stretch of such bytes is; ASCII in between is skipped eight bytes at a time.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (;;) {
    for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
      std::memcpy(&word, text.data() + i, 8);
      if ((word & kHighBits) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i == n) return true;
    std::size_t end = i;
    while (end < n && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
    if (!util::is_valid_utf8(text.substr(i, end - i))) return false;
    i = end;
  }
}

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

std::expected<std::string, std::string> ZipArchive::read(std::string_view name) const {
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(zip_.get(), key.c_str(), 0);
  if (index < 0) return std::unexpected("no entry named " + key);
  const auto entry = static_cast<zip_uint64_t>(index);
  std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(zip_.get(), entry, 0));
  if (!file) return std::unexpected(std::string(zip_strerror(zip_.get())));

  std::string data;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_.get(), entry, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
    data.reserve(static_cast<std::size_t>(std::min(st.size, kMaxReserve)) + 1);
  }
  // Read until libzip reports the end: only then has it checked the CRC-32.
  constexpr std::size_t kChunk = 1u << 16;
  for (;;) {
    const std::size_t used = data.size();
    const std::size_t room = data.capacity() > used ? data.capacity() - used : kChunk;
    zip_int64_t n = 0;
    data.resize_and_overwrite(used + room, [&](char* buffer, std::size_t) {
      n = zip_fread(file.get(), buffer + used, room);
      return used + static_cast<std::size_t>(std::max<zip_int64_t>(n, 0));
    });
    if (n < 0) return std::unexpected(std::string(zip_file_strerror(file.get())));
    if (n == 0) break;
  }
  return data;
}

}  // namespace detail

std::optional<std::string> zip_entry(const std::filesystem::path& path, std::string_view name) {
  auto archive = detail::ZipArchive::open(path);
  if (!archive) return std::nullopt;
  auto data = archive->read(name);
  if (!data || !detail::valid_utf8(*data)) return std::nullopt;
  return std::move(*data);
}

}  // namespace velto::computer::files
