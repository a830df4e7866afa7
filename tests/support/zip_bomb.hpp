#pragma once
// ZIP files whose entries inflate far beyond their size on disk, written in milliseconds: the
// repeated middle of an entry is compressed once, ending on a full flush so that its compressed
// bytes stand alone, and those bytes are repeated. Sizes stay below 4 GiB (no ZIP64).
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/deflate_piece.hpp"

namespace velto::testing_support {

// An entry that inflates to `head`, then `unit` repeated `count` times, then `tail`.
struct BombEntry {
  std::string name;
  std::string head;
  std::string unit;
  std::uint64_t count = 0;
  std::string tail;
  bool wrong_crc = false;  // a CRC-32 that the data fails
};

namespace zip_bomb_detail {

inline void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace zip_bomb_detail

inline void write_bomb_zip(const std::filesystem::path& path,
                           const std::vector<BombEntry>& entries) {
  using namespace zip_bomb_detail;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::string central;
  std::uint64_t offset = 0;
  for (const BombEntry& e : entries) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("deflateInit2 failed");
    }
    std::string head, unit, again, tail;
    deflate_piece(z, e.head, Z_FULL_FLUSH, head);
    if (e.count > 0) {
      deflate_piece(z, e.unit, Z_FULL_FLUSH, unit);
      deflate_piece(z, e.unit, Z_FULL_FLUSH, again);
      if (unit != again) throw std::runtime_error("the repeated unit does not compress alike");
    }
    deflate_piece(z, e.tail, Z_FINISH, tail);
    deflateEnd(&z);

    const std::uint64_t size = e.head.size() + e.unit.size() * e.count + e.tail.size();
    const std::uint64_t packed = head.size() + unit.size() * e.count + tail.size();
    if (size > 0xFFFFFFFFu || offset + packed > 0xFFFFFFFFu) {
      throw std::runtime_error("a bomb entry needs ZIP64");
    }
    std::uint32_t crc = crc_of(e.head);
    const std::uint32_t unit_crc = crc_of(e.unit);
    for (std::uint64_t i = 0; i < e.count; ++i) {
      crc = static_cast<std::uint32_t>(
          crc32_combine(crc, unit_crc, static_cast<z_off_t>(e.unit.size())));
    }
    crc = static_cast<std::uint32_t>(
        crc32_combine(crc, crc_of(e.tail), static_cast<z_off_t>(e.tail.size())));
    if (e.wrong_crc) crc ^= 1;

    // The fields that the local header and the central directory share.
    std::string common;
    put16(common, 20);  // version needed
    put16(common, 0);   // flags
    put16(common, 8);   // deflate
    put16(common, 0);   // time
    put16(common, 33);  // date: 1980-01-01
    put32(common, crc);
    put32(common, static_cast<std::uint32_t>(packed));
    put32(common, static_cast<std::uint32_t>(size));
    put16(common, static_cast<std::uint32_t>(e.name.size()));
    put16(common, 0);  // extra field

    std::string local;
    put32(local, 0x04034b50);
    local += common + e.name;
    file << local << head;
    for (std::uint64_t i = 0; i < e.count; ++i) file << unit;
    file << tail;

    put32(central, 0x02014b50);
    put16(central, 20);  // version made by
    central += common;
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, static_cast<std::uint32_t>(offset));
    central += e.name;
    offset += local.size() + packed;
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put16(end, static_cast<std::uint32_t>(entries.size()));
  put32(end, static_cast<std::uint32_t>(central.size()));
  put32(end, static_cast<std::uint32_t>(offset));
  put16(end, 0);
  file << central << end;
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace velto::testing_support
