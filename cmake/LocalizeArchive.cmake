# Makes the static library ARCHIVE one object in which the converter's own
# functions and data are local, so that its names, which live in the global
# namespace, cannot collide with a user's: only the public names stay
# global, as in the shared library. Weak symbols (the C++ templates and
# inline functions, in COMDAT groups) stay as they are, since the linker
# merges them with the user's copies.
# Usage: cmake -DNM=nm -DLINKER=ld -DOBJCOPY=objcopy -DAR=ar -DARCHIVE=lib.a
#        -P LocalizeArchive.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable NM LINKER OBJCOPY AR ARCHIVE)
  if(NOT ${variable})
    message(FATAL_ERROR "LocalizeArchive.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors
                  OUTPUT_VARIABLE output)
  set(output "${output}" PARENT_SCOPE)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: ${errors}")
  endif()
endfunction()

get_filename_component(folder "${ARCHIVE}" DIRECTORY)
set(merged "${folder}/kelvogen.o")
run(${LINKER} -r --whole-archive ${ARCHIVE} -o ${merged})
run(${NM} -g --defined-only ${merged})
string(REGEX MATCHALL "[^\n]+" lines "${output}")
set(own "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* [TDBR] ([^ ]+)$")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^(kelvogen_|_ZN8kelvogen)")
      string(APPEND own "${name}\n")
    endif()
  endif()
endforeach()
file(WRITE "${merged}.own" "${own}")
run(${OBJCOPY} --localize-symbols=${merged}.own ${merged})
file(REMOVE "${merged}.own")
file(REMOVE ${ARCHIVE})
run(${AR} rcs ${ARCHIVE} ${merged})
file(REMOVE ${merged})
