# Fails when the converter library CONVERTER refers to a symbol that the
# platform library PLATFORM defines, or to a system call that reads, writes
# or starts anything: the converter works on texts in memory only.
# Usage: cmake -DNM=nm -DCONVERTER=lib.a -DPLATFORM=lib.a -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable NM CONVERTER PLATFORM)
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

symbols(needed -u ${CONVERTER})
symbols(platform -g --defined-only ${PLATFORM})
set(systemCalls open openat open64 read write close rename renameat unlink
    fsync fopen fopen64 fread fwrite fclose puts printf fprintf posix_spawn
    posix_spawnp fork execvp waitpid mkstemp mkstemp64 getenv system)

set(wrong "")
foreach(name IN LISTS needed)
  if(name IN_LIST platform OR name IN_LIST systemCalls)
    list(APPEND wrong "${name}")
  endif()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " shown)
  message(FATAL_ERROR "The converter library refers to the platform:\n  ${shown}")
endif()
list(LENGTH needed count)
message(STATUS "The converter library refers to ${count} symbols, none of the platform")
