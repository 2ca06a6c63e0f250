# Builds the consumer project one way (USE: package, pkg-config or
# subdirectory) in WORK and checks that each of its programs converts the
# stylesheet CSS into exactly the document XML. For the package ways, the
# kelvogen build in BUILD is installed into WORK/prefix first, as a user
# would install it. The consumer uses GENERATOR, the build under test's own
# (Ninja in the presets: the build group brings no make). CFLAGS go to both
# compilers, LINK_FLAGS to the linker (the sanitizers of the build under
# test). PROJECT is the consumer project's folder, this one unless given. A
# program whose name says static must not need the shared library.
cmake_minimum_required(VERSION 3.25)
if(NOT PROJECT)
  set(PROJECT ${CMAKE_CURRENT_LIST_DIR})
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
set(arguments -S ${PROJECT} -B ${WORK}/build -G ${GENERATOR}
    -DKELVOGEN_USE=${USE} -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    --no-warn-unused-cli
    "-DCMAKE_C_FLAGS=${CFLAGS}" "-DCMAKE_CXX_FLAGS=${CFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" -DCMAKE_INSTALL_PREFIX=${WORK}/installed)
if(USE STREQUAL "subdirectory")
  list(APPEND arguments -DKELVOGEN_SOURCE_DIR=${SOURCE})
else()
  run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
  list(APPEND arguments -DCMAKE_PREFIX_PATH=${prefix})
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
endif()
run(${CMAKE_COMMAND} ${arguments})
run(${CMAKE_COMMAND} --build ${WORK}/build -j4)
# The consumer's own installation must work and hold only its own files.
run(${CMAKE_COMMAND} --install ${WORK}/build)

file(GLOB programs ${WORK}/build/convert_*)
list(LENGTH programs count)
if(count LESS 2)
  message(FATAL_ERROR "no consumer programs were built")
endif()
foreach(program IN LISTS programs)
  get_filename_component(name ${program} NAME)
  run(${program} ${CSS} ${WORK}/${name}.xml)
  run(${CMAKE_COMMAND} -E compare_files ${WORK}/${name}.xml ${XML})
  if(name MATCHES "static")
    find_program(readelf readelf REQUIRED)
    run(${readelf} -d ${program})
    if(out MATCHES "libkelvogen\\.so")
      message(FATAL_ERROR "${name} needs the shared library:\n${out}")
    endif()
  endif()
  message(STATUS "${name}: the document is byte-exact")
endforeach()

if(USE STREQUAL "subdirectory")
  # As a subproject kelvogen builds its library only, and installs nothing.
  foreach(unwanted kelvogen/kelvogen kelvogen/tests kelvogen/libkelvogen_platform.a)
    if(EXISTS ${WORK}/build/${unwanted})
      message(FATAL_ERROR "the subproject built ${unwanted}")
    endif()
  endforeach()
  file(GLOB_RECURSE installed RELATIVE ${WORK}/installed ${WORK}/installed/*)
  foreach(file IN LISTS installed)
    if(NOT file MATCHES "^bin/convert_")
      message(FATAL_ERROR "the subproject installed ${file}")
    endif()
  endforeach()
endif()
