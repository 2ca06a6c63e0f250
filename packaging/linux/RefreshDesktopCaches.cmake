# Runs at the end of `cmake --install`: desktops find applications and
# icons through caches that their own tools rebuild, so without this
# kelvogen would appear only after the next package install somewhere else
# on the machine did it. A cache that this install brought into being is
# listed in install_manifest.txt; one that was there before belongs to the
# system and is only brought up to date.
#
# Expects KELVOGEN_DATA_DIR, the data folder the files went to.

if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  return()  # a package's own install scripts do this on the target machine
endif()

function(kelvogen_refresh cache)
  set(existed FALSE)
  if(EXISTS "${cache}")
    set(existed TRUE)
  endif()
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT existed AND EXISTS "${cache}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${cache}")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
  endif()
endfunction()

find_program(kelvogen_update_desktop_database update-desktop-database)
if(kelvogen_update_desktop_database)
  kelvogen_refresh("${KELVOGEN_DATA_DIR}/applications/mimeinfo.cache"
                   "${kelvogen_update_desktop_database}"
                   "${KELVOGEN_DATA_DIR}/applications")
endif()
find_program(kelvogen_update_icon_cache gtk-update-icon-cache)
if(kelvogen_update_icon_cache AND EXISTS "${KELVOGEN_DATA_DIR}/icons/hicolor/index.theme")
  kelvogen_refresh("${KELVOGEN_DATA_DIR}/icons/hicolor/icon-theme.cache"
                   "${kelvogen_update_icon_cache}" --quiet
                   "${KELVOGEN_DATA_DIR}/icons/hicolor")
endif()
