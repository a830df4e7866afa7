# Writes a C++ source that holds a file's bytes as an array (run with cmake -P).
# Inputs: INPUT (file), OUTPUT (source to write), SYMBOL (array name in velto::config::embedded).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"config/embedded.hpp\"\n\n"
  "namespace velto::config::embedded {\n\n"
  "extern const std::uint8_t ${SYMBOL}_data[] = {\n    ${bytes}};\n"
  "extern const std::size_t ${SYMBOL}_size = ${size};\n\n"
  "}  // namespace velto::config::embedded\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
