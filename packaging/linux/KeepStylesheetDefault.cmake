# Runs during `cmake --install`, before kelvogen.desktop is installed.
#
# kelvogen's entry names text/css so that file managers offer it under "Open
# with". GIO prefers an application that names a type exactly over one that
# names a parent type, and text editors name only text/plain, so the entry
# alone would make the converter the default for stylesheets. A converter
# must never open a file on a double click: this script writes the
# application that opens stylesheets now as the text/css default into the
# mimeapps.list of the folder the entry goes to (the place the MIME
# application associations reserve for defaults that come with installed
# software). A default already written there, or any choice a user made in
# their own mimeapps.list, is left as it is.
#
# Expects KELVOGEN_APPLICATIONS_DIR, the folder the entry is installed in.

if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  # A staged install builds a package for other machines; their defaults
  # are the package's business, not this machine's.
  message(STATUS "Staged install: the text/css default is left to the package")
  return()
endif()

find_program(kelvogen_gio gio)
if(NOT kelvogen_gio)
  message(STATUS "No gio: the text/css default is not kept")
  return()
endif()

# The desktop entry that opens files of type now, or "".
function(kelvogen_default_for type result)
  execute_process(COMMAND "${kelvogen_gio}" mime "${type}"
                  OUTPUT_VARIABLE answer ERROR_QUIET RESULT_VARIABLE failed)
  set(id "")
  if(NOT failed AND answer MATCHES "^Default application for [^\n]*: ([^\n]+\\.desktop)\n")
    set(id "${CMAKE_MATCH_1}")
  endif()
  set(${result} "${id}" PARENT_SCOPE)
endfunction()

kelvogen_default_for(text/css keep)
if(keep STREQUAL "kelvogen.desktop")
  # An earlier install that did not keep the default: what opens plain text
  # is what opened stylesheets before it.
  kelvogen_default_for(text/plain keep)
endif()
if(keep STREQUAL "" OR keep STREQUAL "kelvogen.desktop")
  message(STATUS "No application opens stylesheets: no text/css default kept")
  return()
endif()

set(list "${KELVOGEN_APPLICATIONS_DIR}/mimeapps.list")
set(text "")
if(EXISTS "${list}")
  file(READ "${list}" text)
endif()
# The group as it stands, up to the next group or the end.
string(REGEX MATCH "(^|\n)\\[Default Applications\\][^[]*" group "${text}")
if(group MATCHES "\ntext/css=")
  message(STATUS "${list} already names a text/css default")
  return()
endif()

if(group STREQUAL "")
  if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
    string(APPEND text "\n")
  endif()
  string(APPEND text "[Default Applications]\ntext/css=${keep};\n")
else()
  string(REGEX REPLACE "(^|\n)\\[Default Applications\\]\n?"
         "\\1[Default Applications]\ntext/css=${keep};\n" text "${text}")
endif()
file(MAKE_DIRECTORY "${KELVOGEN_APPLICATIONS_DIR}")
file(WRITE "${list}" "${text}")
message(STATUS "Kept ${keep} as the application that opens stylesheets: ${list}")
