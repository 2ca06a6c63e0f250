# Runs at the end of `cmake --install`: desktops find applications for a
# type, and icons, through caches that their own tools rebuild, so without
# this kelvogen would appear in "Open with" only after the next package
# install somewhere else on the machine did it.
#
# Expects KELVOGEN_DATA_DIR, the data folder the files went to.

if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  return()  # a package's own install scripts do this on the target machine
endif()

find_program(kelvogen_update_desktop_database update-desktop-database)
if(kelvogen_update_desktop_database)
  execute_process(COMMAND "${kelvogen_update_desktop_database}"
                          "${KELVOGEN_DATA_DIR}/applications")
endif()
find_program(kelvogen_update_icon_cache gtk-update-icon-cache)
if(kelvogen_update_icon_cache AND EXISTS "${KELVOGEN_DATA_DIR}/icons/hicolor/index.theme")
  execute_process(COMMAND "${kelvogen_update_icon_cache}" --quiet
                          "${KELVOGEN_DATA_DIR}/icons/hicolor"
                  ERROR_QUIET)
endif()
