# Compiled-in configuration: build settings as definitions, and the files that are embedded
# into the program (built-in page compressed with brotli, update key, window icon).
set(VELTO_CONFIG_DIR ${CMAKE_SOURCE_DIR}/config)
set(VELTO_STATIC_DIR ${CMAKE_SOURCE_DIR}/static)
set(VELTO_EMBED_DIR ${CMAKE_CURRENT_BINARY_DIR}/embedded)
file(MAKE_DIRECTORY ${VELTO_EMBED_DIR})

# Plain HTTP only on the loopback address, where browsers and the web view treat it as a
# trustworthy origin (the development service's web app).
if(NOT VELTO_WEB_ORIGIN MATCHES "^https://[^/]+$" AND
   NOT VELTO_WEB_ORIGIN MATCHES "^http://127\\.0\\.0\\.1(:[0-9]+)?$")
  message(FATAL_ERROR
    "VELTO_WEB_ORIGIN must be https://host (or http://127.0.0.1:port) with no path: ${VELTO_WEB_ORIGIN}")
endif()
if(NOT VELTO_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "VELTO_IDENTIFIER must be a reverse-domain name: ${VELTO_IDENTIFIER}")
endif()
target_compile_definitions(velto_core PUBLIC
  VELTO_WEB_ORIGIN="${VELTO_WEB_ORIGIN}"
  VELTO_API_HOST="${VELTO_API_HOST}"
  VELTO_UPDATE_HOST="${VELTO_UPDATE_HOST}"
  VELTO_IDENTIFIER="${VELTO_IDENTIFIER}"
  VELTO_VERSION="${PROJECT_VERSION}")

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

add_custom_command(OUTPUT ${VELTO_EMBED_DIR}/index.html.br
  COMMAND ${VELTO_BROTLI} --force --best --output=${VELTO_EMBED_DIR}/index.html.br
          ${VELTO_STATIC_DIR}/index.html
  DEPENDS ${VELTO_STATIC_DIR}/index.html
  COMMENT "Compressing the built-in page" VERBATIM)
velto_embed(index_html_br ${VELTO_EMBED_DIR}/index.html.br)
velto_embed(update_key ${VELTO_UPDATE_PUBKEY_FILE})
velto_embed(window_icon ${VELTO_CONFIG_DIR}/icons/window-icon.rgba)

# The desktop entry registers the program for the velto:// scheme, named <identifier>.desktop.
# Exec names the program by its full path, so that PATH plays no part in opening a link.
include(GNUInstallDirs)
function(velto_desktop_entry output program icon)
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
  configure_file(${VELTO_CONFIG_DIR}/velto-desktop.desktop.in ${output} @ONLY)
endfunction()
# The installed program's entry (its icon from the icon theme), and one for the program of this
# build folder (its icon from the source tree), which scripts/run registers for the user.
velto_desktop_entry(${CMAKE_CURRENT_BINARY_DIR}/${VELTO_IDENTIFIER}.desktop
                    ${CMAKE_INSTALL_FULL_BINDIR}/velto-desktop ${VELTO_IDENTIFIER})
file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/build-entry)
velto_desktop_entry(${CMAKE_CURRENT_BINARY_DIR}/build-entry/${VELTO_IDENTIFIER}.desktop
                    ${CMAKE_CURRENT_BINARY_DIR}/velto-desktop ${VELTO_CONFIG_DIR}/icons/128x128.png)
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
