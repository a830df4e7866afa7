#pragma once
// Document readers with a budget: they may stop once their text holds more than `byte_budget`
// bytes, since the caller keeps no more than that.
#include <filesystem>
#include <string>

#include "computer/error.hpp"

namespace velto::computer::files::detail {

Result<std::string> pdf_text(const std::filesystem::path& path, std::size_t byte_budget);
Result<std::string> sheet_text(const std::filesystem::path& path, std::size_t byte_budget);

}  // namespace velto::computer::files::detail
