# The public library: the converter behind kelvogen/kelvogen.h and
# kelvogen/kelvogen_c.h, as a static and a shared library, and what
# `cmake --install` puts beside them for CMake and pkg-config users.

if(EMSCRIPTEN)
  return()  # js/ builds the WebAssembly module from the same sources
endif()

set(kelvogen_public_sources src/api/kelvogen.cpp src/api/kelvogen_c.cpp)
set(kelvogen_public_headers include/kelvogen/kelvogen.h
    include/kelvogen/kelvogen_c.h)

add_library(kelvogen_static STATIC ${kelvogen_public_sources}
            $<TARGET_OBJECTS:kelvogen_converter>
            $<TARGET_OBJECTS:kelvogen_charset>)
add_library(kelvogen::kelvogen_static ALIAS kelvogen_static)
set_target_properties(kelvogen_static PROPERTIES OUTPUT_NAME kelvogen
                      EXPORT_NAME kelvogen_static)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_OBJCOPY)
  add_custom_command(TARGET kelvogen_static POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLINKER=${CMAKE_LINKER}
            -DOBJCOPY=${CMAKE_OBJCOPY}
            -DAR=${CMAKE_AR} -DARCHIVE=$<TARGET_FILE:kelvogen_static>
            -P ${PROJECT_SOURCE_DIR}/cmake/LocalizeArchive.cmake
    VERBATIM)
endif()

# Only the public names are exported; the converter inside stays hidden.
add_library(kelvogen_shared SHARED ${kelvogen_public_sources})
add_library(kelvogen::kelvogen ALIAS kelvogen_shared)
target_link_libraries(kelvogen_shared PRIVATE kelvogen_converter kelvogen_charset)
target_compile_definitions(kelvogen_shared PUBLIC KELVOGEN_SHARED)
set_target_properties(kelvogen_shared PROPERTIES OUTPUT_NAME kelvogen
  EXPORT_NAME kelvogen VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
if(NOT WIN32 AND NOT APPLE)
  target_link_options(kelvogen_shared PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/kelvogen.map)
  set_property(TARGET kelvogen_shared APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/kelvogen.map)
endif()
set(kelvogen_public_targets kelvogen_static kelvogen_shared)

foreach(target IN LISTS kelvogen_public_targets)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:kelvogen_converter,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:kelvogen_charset,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE KELVOGEN_BUILDING)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  kelvogen_warnings(${target})
endforeach()

if(NOT KELVOGEN_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
set(kelvogen_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kelvogen)
install(TARGETS ${kelvogen_public_targets} EXPORT kelvogenTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${kelvogen_public_headers}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvogen)
install(EXPORT kelvogenTargets NAMESPACE kelvogen::
        DESTINATION ${kelvogen_cmake_dir})
configure_package_config_file(cmake/kelvogenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvogenConfig.cmake
  INSTALL_DESTINATION ${kelvogen_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvogenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelvogenConfig.cmake
        ${PROJECT_BINARY_DIR}/kelvogenConfigVersion.cmake
        DESTINATION ${kelvogen_cmake_dir})

# pkg-config: the shared library by default, the static one with --static,
# which then needs the C++ runtime for a C program.
# The prefix is found from where the file lies, so that an installation can
# be moved, or made with `cmake --install --prefix`.
set(kelvogen_pc_prefix "\${pcfiledir}")
string(REPLACE "/" ";" kelvogen_pc_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(part IN LISTS kelvogen_pc_parts)
  string(APPEND kelvogen_pc_prefix "/..")
endforeach()
configure_file(cmake/kelvogen.pc.in ${PROJECT_BINARY_DIR}/kelvogen.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvogen.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
