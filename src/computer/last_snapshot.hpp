#pragma once
// Snapshot: the latest accessibility snapshot, with the elements it listed by ref number.
#include <cstdint>
#include <map>
#include <string>

#include "platform/ax.hpp"

namespace velto::computer {

struct Snapshot {
  // Display name of the app the snapshot was taken of; empty before the first snapshot.
  std::string app;
  // The listed elements, keyed by the number printed at the start of their line (1, 2, ...).
  std::map<std::uint32_t, platform::ax::Element> refs;
};

}  // namespace velto::computer
