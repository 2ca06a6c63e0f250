# Cross-compiles kelvogen to WebAssembly with Debian's emscripten: the
# converter for node and the browser, in js/ of the build folder.
set(KELVOGEN_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH
    "Where emscripten keeps its CMake platform file")
if(NOT EXISTS "${KELVOGEN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "The WebAssembly build needs emscripten: .ci/install-deps wasm")
endif()
include("${KELVOGEN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

# emscripten's JavaScript optimiser needs acorn, which Debian's node-acorn
# keeps where node does not look by itself.
set(KELVOGEN_NODE_PATH "/usr/share/nodejs" CACHE PATH
    "Where node finds acorn for emscripten")
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    NODE_PATH=${KELVOGEN_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
    NODE_PATH=${KELVOGEN_NODE_PATH})
