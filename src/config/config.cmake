# Compiled-in configuration: the build settings (the configured ones and the development
# program's), the desktop entries, and the files that are embedded into the program (built-in
# page compressed with brotli, update key, window icon).
set(VELTO_CONFIG_DIR ${CMAKE_SOURCE_DIR}/config)
set(VELTO_STATIC_DIR ${CMAKE_SOURCE_DIR}/static)
set(VELTO_EMBED_DIR ${CMAKE_CURRENT_BINARY_DIR}/embedded)
file(MAKE_DIRECTORY ${VELTO_EMBED_DIR})

# The settings that differ between programs of one build folder are compiled into one unit,
# build_settings.cpp, once per set (an object library each). velto_core holds the configured set;
# a program with another set links that set's object before the core, and the linker then takes
# no settings from the core (it takes a library's member only for symbols still undefined).
function(velto_settings target web_origin api_host update_host identifier)
  # Plain HTTP only on the loopback address, where browsers and the web view treat it as a
  # trustworthy origin (the development service's web app).
  if(NOT web_origin MATCHES "^https://[^/]+$" AND
     NOT web_origin MATCHES "^http://127\\.0\\.0\\.1(:[0-9]+)?$")
    message(FATAL_ERROR
      "VELTO_WEB_ORIGIN must be https://host (or http://127.0.0.1:port) with no path: ${web_origin}")
  endif()
  if(NOT identifier MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
    message(FATAL_ERROR "VELTO_IDENTIFIER must be a reverse-domain name: ${identifier}")
  endif()
  add_library(${target} OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/config/build_settings.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    VELTO_WEB_ORIGIN="${web_origin}"
    VELTO_API_HOST="${api_host}"
    VELTO_UPDATE_HOST="${update_host}"
    VELTO_IDENTIFIER="${identifier}"
    VELTO_VERSION="${PROJECT_VERSION}")
endfunction()

velto_settings(velto_settings
  "${VELTO_WEB_ORIGIN}" "${VELTO_API_HOST}" "${VELTO_UPDATE_HOST}" "${VELTO_IDENTIFIER}")
target_sources(velto_core PRIVATE $<TARGET_OBJECTS:velto_settings>)
# The configured settings as definitions for the code around the core (tests, tools); the core
# itself reads them through build_settings.hpp only.
target_compile_definitions(velto_core INTERFACE
  VELTO_WEB_ORIGIN="${VELTO_WEB_ORIGIN}"
  VELTO_API_HOST="${VELTO_API_HOST}"
  VELTO_UPDATE_HOST="${VELTO_UPDATE_HOST}"
  VELTO_IDENTIFIER="${VELTO_IDENTIFIER}"
  VELTO_VERSION="${PROJECT_VERSION}")

# The development program's settings: the development service on this machine (velto-devservice,
# whose default ports these are) and an identifier of its own, so that its pairing and data stay
# apart from the configured program's.
set(VELTO_DEV_IDENTIFIER "example.velto.companion.dev")
velto_settings(velto_dev_settings
  "http://127.0.0.1:47100" "127.0.0.1:47101" "127.0.0.1:47101" "${VELTO_DEV_IDENTIFIER}")

find_program(VELTO_BROTLI brotli REQUIRED)

# Embeds INPUT as velto::config::embedded::<SYMBOL>_data / _size.
function(velto_embed symbol input)
  set(output ${VELTO_EMBED_DIR}/${symbol}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/config/embed_file.cmake
    DEPENDS ${input} ${CMAKE_CURRENT_SOURCE_DIR}/config/embed_file.cmake
    COMMENT "Embedding ${symbol}" VERBATIM)
  target_sources(velto_core PRIVATE ${output})
endfunction()

# --no-copy-stat: brotli would give the output the page's time cut to whole seconds, older than
# the page itself, so that every build compressed it again.
add_custom_command(OUTPUT ${VELTO_EMBED_DIR}/index.html.br
  COMMAND ${VELTO_BROTLI} --force --best --no-copy-stat
          --output=${VELTO_EMBED_DIR}/index.html.br ${VELTO_STATIC_DIR}/index.html
  DEPENDS ${VELTO_STATIC_DIR}/index.html
  COMMENT "Compressing the built-in page" VERBATIM)
velto_embed(index_html_br ${VELTO_EMBED_DIR}/index.html.br)
velto_embed(update_key ${VELTO_UPDATE_PUBKEY_FILE})
velto_embed(window_icon ${VELTO_CONFIG_DIR}/icons/window-icon.rgba)

# The desktop entry registers the program for the velto:// scheme, named <identifier>.desktop.
# Exec names the program by its full path, so that PATH plays no part in opening a link.
include(GNUInstallDirs)
function(velto_desktop_entry output program icon identifier)
  if(program MATCHES "[\n\r]")
    message(FATAL_ERROR "a desktop entry cannot name a program with a line break: ${program}")
  endif()
  set(exec "${program}")
  # A path with a reserved character is quoted, with " ` $ \\ escaped inside the quotes; a plain
  # one stays bare, as some launchers take the first word of Exec literally.
  if(program MATCHES "[ \t\"'\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  # Then the escapes of a desktop-entry string: a backslash is written twice, a % as %%.
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  set(VELTO_DESKTOP_EXEC "${exec}")
  string(REPLACE "\\" "\\\\" VELTO_DESKTOP_ICON "${icon}")
  set(VELTO_IDENTIFIER "${identifier}")
  configure_file(${VELTO_CONFIG_DIR}/velto-desktop.desktop.in ${output} @ONLY)
endfunction()
# A program's entry for its build folder (its icon from the source tree), which scripts/run
# registers for the user, in <folder>/build-entry/<identifier>.desktop. Only the current entry
# stays; it is rewritten only when it changes, so a configure run beside running tests leaves it.
function(velto_build_entry folder identifier)
  file(GLOB stale ${folder}/build-entry/*.desktop)
  list(REMOVE_ITEM stale ${folder}/build-entry/${identifier}.desktop)
  if(stale)
    file(REMOVE ${stale})
  endif()
  velto_desktop_entry(${folder}/build-entry/${identifier}.desktop
                      ${folder}/velto-desktop ${VELTO_CONFIG_DIR}/icons/128x128.png ${identifier})
endfunction()
# The installed program's entry (its icon from the icon theme), and the build folder's entries of
# the program and of the development program (in dev/).
velto_desktop_entry(${CMAKE_CURRENT_BINARY_DIR}/${VELTO_IDENTIFIER}.desktop
                    ${CMAKE_INSTALL_FULL_BINDIR}/velto-desktop ${VELTO_IDENTIFIER} ${VELTO_IDENTIFIER})
velto_build_entry(${CMAKE_CURRENT_BINARY_DIR} ${VELTO_IDENTIFIER})
velto_build_entry(${CMAKE_CURRENT_BINARY_DIR}/dev ${VELTO_DEV_IDENTIFIER})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VELTO_IDENTIFIER}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELTO_CONFIG_DIR}/icons/32x32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME ${VELTO_IDENTIFIER}.png)
install(FILES ${VELTO_CONFIG_DIR}/icons/128x128.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps RENAME ${VELTO_IDENTIFIER}.png)
install(FILES ${VELTO_CONFIG_DIR}/icons/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${VELTO_IDENTIFIER}.png)
# Refresh the desktop's handler cache so that velto:// links find the program at once.
install(CODE "
  if(NOT DEFINED ENV{DESTDIR})
    execute_process(COMMAND update-desktop-database
                    \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\"
                    RESULT_VARIABLE ignored ERROR_QUIET OUTPUT_QUIET)
  endif()")
