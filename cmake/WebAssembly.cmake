# The WebAssembly build checked against the native one: when emscripten and
# node are here, the build makes the npm package in wasm/npm/ of the build
# folder (a build of its own with cmake/emscripten.cmake), and CTest runs the
# package's tests with node's test runner. Without them the tests skip.
if(NOT BUILD_TESTING)
  return()
endif()

find_program(KELVOGEN_EMXX em++)
find_program(KELVOGEN_NODE node)
set(kelvogen_wasm_tests ${PROJECT_SOURCE_DIR}/js/test/convert.test.js
    ${PROJECT_SOURCE_DIR}/js/test/command.test.js)
if(NOT KELVOGEN_EMXX OR NOT KELVOGEN_NODE)
  foreach(test NodePackage NodeCommandPassesTheProgramTests)
    add_test(NAME ${test} COMMAND sh -c
             "echo 'skipped: emscripten (em++) and node are needed'; exit 77")
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  return()
endif()

include(ExternalProject)
ExternalProject_Add(kelvogen_wasm_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/wasm
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake
             -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
             -DKELVOGEN_WERROR=${KELVOGEN_WERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

add_executable(kelvogen_generated_cases tests/generated_cases.cpp)
target_link_libraries(kelvogen_generated_cases PRIVATE kelvogen::kelvogen_static)
kelvogen_warnings(kelvogen_generated_cases)

add_test(NAME NodePackage
         COMMAND ${KELVOGEN_NODE} --test ${kelvogen_wasm_tests})
set_tests_properties(NodePackage PROPERTIES TIMEOUT 900 ENVIRONMENT
  "KELVOGEN_PACKAGE=${PROJECT_BINARY_DIR}/wasm/npm;KELVOGEN_PROGRAM=$<TARGET_FILE:kelvogen>;KELVOGEN_CASES_PROGRAM=$<TARGET_FILE:kelvogen_generated_cases>;KELVOGEN_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")

# The program's own end-to-end tests, run against `npx kelvogen`.
add_test(NAME NodeCommandPassesTheProgramTests
         COMMAND $<TARGET_FILE:kelvogen_tests> --gtest_filter=Program.*)
set_tests_properties(NodeCommandPassesTheProgramTests PROPERTIES TIMEOUT 600
  ENVIRONMENT "KELVOGEN_PROGRAM_UNDER_TEST=${PROJECT_BINARY_DIR}/wasm/npm/bin/kelvogen.js")
