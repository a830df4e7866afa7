#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

#include "config/embedded.hpp"

namespace velto::config {

AssetTable AssetTable::built_in() {
  AssetTable table;
  table.insert("/index.html", embedded::index_html_br());
  return table;
}

void AssetTable::insert(std::string path, std::span<const std::uint8_t> compressed) {
  assets_.insert_or_assign(std::move(path), compressed);
}

std::optional<std::span<const std::uint8_t>> AssetTable::stored(std::string_view path) const {
  auto it = assets_.find(path);
  if (it == assets_.end()) return std::nullopt;
  return it->second;
}

std::expected<std::string, std::string> AssetTable::serve(std::string_view path) const {
  auto bytes = stored(path);
  if (!bytes) return std::unexpected("asset not found: " + std::string(path));
  return brotli_decompress(*bytes);
}

std::vector<std::string> AssetTable::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : assets_) out.push_back(path);
  return out;
}

std::expected<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::unexpected("cannot create a brotli decoder");
  std::string out;
  const std::uint8_t* next_in = bytes.data();
  std::size_t available_in = bytes.size();
  std::uint8_t buffer[4096];
  for (;;) {
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::unexpected("trailing bytes after the brotli stream");
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return std::unexpected("truncated brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::unexpected(std::string("corrupt brotli stream: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
  }
}

}  // namespace velto::config
