# Compiled-in configuration: build settings as definitions, and the files that are embedded
# into the program (built-in page compressed with brotli, update key, window icon).
set(VELTO_CONFIG_DIR ${CMAKE_SOURCE_DIR}/config)
set(VELTO_STATIC_DIR ${CMAKE_SOURCE_DIR}/static)
set(VELTO_EMBED_DIR ${CMAKE_CURRENT_BINARY_DIR}/embedded)
file(MAKE_DIRECTORY ${VELTO_EMBED_DIR})

if(NOT VELTO_WEB_ORIGIN MATCHES "^https://[^/]+$")
  message(FATAL_ERROR "VELTO_WEB_ORIGIN must be https://host with no path: ${VELTO_WEB_ORIGIN}")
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

# The desktop entry registers the program for the velto:// scheme.
include(GNUInstallDirs)
configure_file(${VELTO_CONFIG_DIR}/velto-desktop.desktop.in
               ${CMAKE_CURRENT_BINARY_DIR}/${VELTO_IDENTIFIER}.desktop @ONLY)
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
