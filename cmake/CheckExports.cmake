# Fails when a library in LIBRARIES defines a strong global symbol that is
# not a public name of kelvogen (the C functions kelvogen_* and the C++
# namespace kelvogen): the converter inside must not clash with a user's
# names. Weak symbols are the C++ templates both sides may instantiate.
# Usage: cmake -DNM=nm "-DLIBRARIES=libkelvogen.a;libkelvogen.so" -P ...
cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT LIBRARIES)
  message(FATAL_ERROR "CheckExports.cmake needs -DNM=... and -DLIBRARIES=...")
endif()

set(wrong "")
foreach(library IN LISTS LIBRARIES)
  set(dynamic "")
  if(library MATCHES "\\.so")
    set(dynamic -D)
  endif()
  execute_process(COMMAND ${NM} ${dynamic} -g --defined-only ${library}
                  RESULT_VARIABLE status OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${library} failed: ${errors}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* [TDBRG] ([^ @]+)")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "^(kelvogen_|_ZNK?8kelvogen)")
        list(APPEND wrong "${library}: ${name}")
      endif()
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n  " shown)
  message(FATAL_ERROR "Names that are not public are global:\n  ${shown}")
endif()
