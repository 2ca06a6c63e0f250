# The WebAssembly converter as a build of its own, in wasm/ of the build
# folder, with cmake/emscripten.cmake: the npm package in wasm/npm/ and
# kelvogen_convert.js, the viewer page's converter. The Linux build and the
# Windows build make it the same way; it is built every time, so that an
# edit of the sources reaches the page's script and the package.
include(ExternalProject)
function(kelvogen_add_wasm_converter_build)
  ExternalProject_Add(kelvogen_wasm_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/wasm
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
               -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${PROJECT_BINARY_DIR}/wasm/kelvogen_convert.js
    INSTALL_COMMAND "")
endfunction()
