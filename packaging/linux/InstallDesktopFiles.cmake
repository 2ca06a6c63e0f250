# Runs during `cmake --install`: writes the desktop entry and the file
# managers' actions with the command that starts the installed program, and
# lists them in install_manifest.txt as install(FILES) would.
#
# Under /usr and /usr/local the command is the bare name, found on PATH as
# desktops expect; under any other prefix it is the installed path, since
# GLib hides an entry whose program is not on PATH and the prefix's bin
# seldom is.
#
# Expects KELVOGEN_SOURCE_DIR, KELVOGEN_BIN_FOLDER and KELVOGEN_DATA_FOLDER
# (the install's bin and data folders, relative to the prefix).

set(program "${CMAKE_INSTALL_PREFIX}/${KELVOGEN_BIN_FOLDER}/kelvogen")
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(command "kelvogen")
elseif(program MATCHES "^[A-Za-z0-9/._+,=@-]+$")
  set(command "${program}")
elseif(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break: ${program}")
else()
  # Quoted as freedesktop.org's desktop entry rules ask, then escaped once more
  # as any text value of a key file is; "%" is doubled, or it would read
  # as a field code.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(command "\"${quoted}\"")
endif()

# Nemo's list of programs it needs before it offers the action.
string(REPLACE "\\" "\\\\" listed "${program}")
string(REPLACE ";" "\\;" listed "${listed}")
if(command STREQUAL "kelvogen")
  set(listed "kelvogen")
endif()

set(data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KELVOGEN_DATA_FOLDER}")
# The service menu must be executable for Dolphin to run it from a user's
# own folder (KDE's rule for menus outside the system's folders).
foreach(entry "kelvogen.desktop|applications|644"
              "kelvogen-convert.desktop|kio/servicemenus|755"
              "kelvogen.nemo_action|nemo/actions|644"
              "kelvogen-view.nemo_action|nemo/actions|644")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  list(GET entry 2 mode)
  file(READ "${KELVOGEN_SOURCE_DIR}/packaging/linux/${name}" text)
  string(REPLACE "@KELVOGEN_COMMAND@" "${command}" text "${text}")
  string(REPLACE "@KELVOGEN_PROGRAM@" "${listed}" text "${text}")
  set(target "${data}/${folder}/${name}")
  message(STATUS "Installing: ${target}")
  file(MAKE_DIRECTORY "${data}/${folder}")
  file(WRITE "${target}" "${text}")
  if(mode STREQUAL "755")
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
         WORLD_READ)
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
