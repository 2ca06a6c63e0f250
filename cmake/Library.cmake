# The public library: the converter behind kelvogen/kelvogen.h and
# kelvogen/kelvogen_c.h, as a static and a shared library, and what
# `cmake --install` puts beside them for CMake and pkg-config users.

include(GenerateExportHeader)

# The headers the build makes: the version, and the export macro, which
# marks the public names for the shared library and is empty for the static
# one and the WebAssembly module.
set(kelvogen_generated_include ${PROJECT_BINARY_DIR}/include)
configure_file(cmake/kelvogen_version.h.in
               ${kelvogen_generated_include}/kelvogen/kelvogen_version.h @ONLY)
function(kelvogen_export_header target)
  generate_export_header(${target} BASE_NAME kelvogen
    EXPORT_MACRO_NAME KELVOGEN_API STATIC_DEFINE KELVOGEN_STATIC
    EXPORT_FILE_NAME ${kelvogen_generated_include}/kelvogen/kelvogen_export.h)
endfunction()

if(EMSCRIPTEN)
  # js/ builds the WebAssembly module from the same sources, as one program.
  kelvogen_export_header(kelvogen_converter)
  return()
endif()

set(kelvogen_public_sources src/api/kelvogen.cpp src/api/kelvogen_c.cpp)
set(kelvogen_public_headers include/kelvogen/kelvogen.h
    include/kelvogen/kelvogen_c.h
    ${kelvogen_generated_include}/kelvogen/kelvogen_export.h
    ${kelvogen_generated_include}/kelvogen/kelvogen_version.h)

# What a C program must add to take the static library: the C++ runtime
# the C++ compiler links (libstdc++ or libc++, and the maths library),
# without what the C compiler links anyway.
set(kelvogen_cxx_runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_DUPLICATES kelvogen_cxx_runtime)
list(FILTER kelvogen_cxx_runtime INCLUDE REGEX "^(stdc\\+\\+|c\\+\\+|c\\+\\+abi|supc\\+\\+|m)$")

add_library(kelvogen_static STATIC ${kelvogen_public_sources}
            $<TARGET_OBJECTS:kelvogen_converter>
            $<TARGET_OBJECTS:kelvogen_charset>)
add_library(kelvogen::kelvogen_static ALIAS kelvogen_static)
set_target_properties(kelvogen_static PROPERTIES OUTPUT_NAME kelvogen
                      EXPORT_NAME kelvogen_static)
target_compile_definitions(kelvogen_static PUBLIC KELVOGEN_STATIC)
# A C++ program links the C++ runtime itself; a C one is given it here, as a
# project without C++ cannot link with the C++ compiler.
foreach(library IN LISTS kelvogen_cxx_runtime)
  target_link_libraries(kelvogen_static INTERFACE
                        "$<$<LINK_LANGUAGE:C>:${library}>")
endforeach()
# Only the public names are exported; the converter inside stays hidden.
add_library(kelvogen_shared SHARED ${kelvogen_public_sources})
add_library(kelvogen::kelvogen ALIAS kelvogen_shared)
target_link_libraries(kelvogen_shared PRIVATE kelvogen_converter kelvogen_charset)
kelvogen_export_header(kelvogen_shared)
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
    $<BUILD_INTERFACE:${kelvogen_generated_include}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${target} PRIVATE
    $<TARGET_PROPERTY:kelvogen_converter,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:kelvogen_charset,INTERFACE_INCLUDE_DIRECTORIES>)
  # std::string_view in the C++ header; the C header needs only C89.
  target_compile_features(${target} PUBLIC cxx_std_17)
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

# pkg-config: kelvogen for the shared library, kelvogen-static for the
# archive with the C++ runtime a C program needs. One module cannot do both:
# `--static` only appends to its libraries, and the linker takes the shared
# library for -lkelvogen wherever both lie.
# The prefix is found from where the file lies, so that an installation can
# be moved, or made with `cmake --install --prefix`.
set(kelvogen_pc_prefix "\${pcfiledir}")
string(REPLACE "/" ";" kelvogen_pc_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(part IN LISTS kelvogen_pc_parts)
  string(APPEND kelvogen_pc_prefix "/..")
endforeach()
list(TRANSFORM kelvogen_cxx_runtime PREPEND -l OUTPUT_VARIABLE kelvogen_pc_runtime)
list(JOIN kelvogen_pc_runtime " " kelvogen_pc_runtime)
foreach(module kelvogen kelvogen-static)
  configure_file(cmake/${module}.pc.in ${PROJECT_BINARY_DIR}/${module}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${module}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
