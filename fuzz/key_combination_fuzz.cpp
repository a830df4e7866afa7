// A key combination as the agent writes it ("cmd+shift+t").
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "computer/keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view spec(reinterpret_cast<const char*>(data), size);
  const auto combination = velto::computer::keys::parse(spec);
  if (combination && combination->modifiers.size() > size) __builtin_trap();
  return 0;
}
