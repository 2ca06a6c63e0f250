# Fails when the library LIBRARY refers to a symbol that one of the libraries
# in APART defines: the layers meet only through the program, which links
# them all. With PURE set it also fails on a system call that reads, writes
# or starts anything: such a library works on texts in memory only.
# Usage: cmake -DNM=nm -DLIBRARY=lib.a "-DAPART=a.a;b.a" [-DPURE=ON]
#        -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable NM LIBRARY APART)
  if(NOT ${variable})
    message(FATAL_ERROR "CheckLayers.cmake needs -D${variable}=...")
  endif()
endforeach()

function(symbols output)
  execute_process(COMMAND ${NM} ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${ARGN} failed: ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names "")
  foreach(line IN LISTS lines)
    # "ADDRESS TYPE NAME" or "TYPE NAME"; member headers end in ":".
    if(line MATCHES "^[0-9a-fA-F ]* [A-Za-z] ([^ ]+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${output} "${names}" PARENT_SCOPE)
endfunction()

symbols(needed -u ${LIBRARY})
set(forbidden "")
foreach(other IN LISTS APART)
  # Only strong definitions: a weak one is a template or an inline function
  # that both sides may instantiate from the standard library.
  execute_process(COMMAND ${NM} -g --defined-only ${other}
                  OUTPUT_VARIABLE listing)
  string(REGEX MATCHALL "[0-9a-fA-F]* [TDBR] [^\n ]+" strong "${listing}")
  foreach(entry IN LISTS strong)
    string(REGEX REPLACE "^.* " "" name "${entry}")
    list(APPEND forbidden "${name}")
  endforeach()
endforeach()
if(PURE)
  list(APPEND forbidden open openat open64 read write close rename renameat
       unlink fsync fopen fopen64 fread fwrite fclose puts printf fprintf
       posix_spawn posix_spawnp fork execvp waitpid mkstemp mkstemp64 getenv
       system)
endif()

set(wrong "")
foreach(name IN LISTS needed)
  if(name IN_LIST forbidden)
    list(APPEND wrong "${name}")
  endif()
endforeach()
get_filename_component(shown_library "${LIBRARY}" NAME)
if(wrong)
  list(JOIN wrong "\n  " shown)
  message(FATAL_ERROR "${shown_library} refers to a layer apart from it:\n  ${shown}")
endif()
list(LENGTH needed count)
message(STATUS "${shown_library} refers to ${count} symbols, none of a layer apart from it")
