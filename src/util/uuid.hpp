#pragma once
// Version-4 UUIDs.
#include <string>

namespace velto::util {

// A random (version 4) UUID in its 36-character lower-case hyphenated form.
std::string new_uuid();

}  // namespace velto::util
