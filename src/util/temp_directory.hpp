#pragma once
#include <filesystem>

namespace velto::util {

// The system's temporary directory as the environment names it: TMPDIR when it is set and not
// empty, else /tmp. It need not exist.
std::filesystem::path temp_directory();

}  // namespace velto::util
