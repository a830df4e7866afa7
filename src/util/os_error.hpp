#pragma once
#include <string>

namespace velto::util {

// The system's text for an OS error number: "<strerror text> (os error <n>)".
std::string os_error_text(int error_number);

}  // namespace velto::util
