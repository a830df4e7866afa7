# Writes a C++ source that holds a file's bytes as an array (run with cmake -P).
# Inputs: INPUT (file), OUTPUT (source to write), SYMBOL (array name); optional NAMESPACE
# (default velto::config::embedded) and HEADER that declares the arrays (default
# config/embedded.hpp).
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE "velto::config::embedded")
endif()
if(NOT DEFINED HEADER)
  set(HEADER "config/embedded.hpp")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "extern const std::uint8_t ${SYMBOL}_data[] = {\n    ${bytes}};\n"
  "extern const std::size_t ${SYMBOL}_size = ${size};\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
# An unchanged source is still marked as made now: left older than its input, it would be made
# again by every build.
file(TOUCH_NOCREATE "${OUTPUT}")
