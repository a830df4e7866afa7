// The body of the service's answer to a code exchange or a token renewal, read for its two
// tokens as both read it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/service_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto tokens = velto::device::read_tokens(body);
  // An unreadable body always says why.
  if (!tokens && tokens.error().empty()) __builtin_trap();
  return 0;
}
