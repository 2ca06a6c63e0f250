# The WebAssembly build checked against the native one: when emscripten and
# node are here, the build makes the npm package in wasm/npm/ of the build
# folder (a build of its own with cmake/emscripten.cmake), and CTest runs the
# package's tests with node's test runner. Without them the tests skip.
# The same build makes kelvogen_convert.js, which the install puts beside the
# viewer page so that the page converts stylesheets too; without it the page
# opens documents only. KELVOGEN_WASM_BUILT says whether it is installed.
# A build without tests (the release preset) makes only what its install
# holds, so it makes the WebAssembly converter only when asked.
option(KELVOGEN_WASM "Build the WebAssembly converter where emscripten is installed"
       ${BUILD_TESTING})
set(KELVOGEN_WASM_BUILT OFF)
# The packages the node tests can name, and those of them missing here.
set(KELVOGEN_WASM_PACKAGES emscripten nodejs node-acorn npm)
set(KELVOGEN_WASM_MISSING_PACKAGES "")
if(NOT KELVOGEN_WASM AND NOT BUILD_TESTING)
  return()
endif()

find_program(KELVOGEN_EMXX em++)
find_program(KELVOGEN_NODE node)
find_program(KELVOGEN_NPM npm)
find_program(KELVOGEN_CHROMIUM NAMES chromium chromium-browser)
if(NOT KELVOGEN_NPM)
  list(APPEND KELVOGEN_WASM_MISSING_PACKAGES npm)
endif()
set(kelvogen_node_tests NodePackage NodeCommandPassesTheProgramTests
    NodePackageInTheBrowser NodePackageFromItsTarball)
set(kelvogen_wasm_missing "")
if(NOT KELVOGEN_WASM)
  set(kelvogen_wasm_missing "KELVOGEN_WASM is OFF")
elseif(NOT KELVOGEN_EMXX OR NOT KELVOGEN_NODE)
  set(kelvogen_wasm_missing "emscripten (em++) and node are needed")
else()
  # emscripten's optimiser fails without acorn (Debian's node-acorn).
  execute_process(COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                  ${KELVOGEN_NODE} -e "require('acorn')"
                  RESULT_VARIABLE acorn_status OUTPUT_QUIET ERROR_QUIET)
  if(NOT acorn_status EQUAL 0)
    set(kelvogen_wasm_missing "node-acorn is needed by emscripten")
  endif()
endif()
if(kelvogen_wasm_missing)
  message(STATUS "The viewer page will not convert stylesheets: ${kelvogen_wasm_missing}")
  if(KELVOGEN_WASM)
    list(APPEND KELVOGEN_WASM_MISSING_PACKAGES emscripten nodejs node-acorn)
  endif()
  # The name says what brings the test in, so that CTest's list of tests
  # that did not run says it too.
  foreach(test IN LISTS kelvogen_node_tests)
    set(name "${test} [needs emscripten, nodejs, node-acorn]")
    add_test(NAME ${name} COMMAND sh -c
             "echo 'skipped: ${kelvogen_wasm_missing}'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  return()
endif()

include(cmake/WasmConverterBuild.cmake)
kelvogen_add_wasm_converter_build()
set(KELVOGEN_WASM_BUILT ON)
install(FILES ${PROJECT_BINARY_DIR}/wasm/kelvogen_convert.js
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvo)
if(NOT BUILD_TESTING)
  return()
endif()
# The tarball `npm pack` makes, as it would be published.
set(kelvogen_tarball ${PROJECT_BINARY_DIR}/wasm/kelvogen-${PROJECT_VERSION}.tgz)
if(KELVOGEN_NPM)
  ExternalProject_Add_Step(kelvogen_wasm_build pack
    COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target kelvogen_npm_pack
    DEPENDEES build ALWAYS ON)
endif()

add_executable(kelvogen_generated_cases tests/generated_cases.cpp)
target_link_libraries(kelvogen_generated_cases PRIVATE kelvogen::kelvogen_static)
kelvogen_warnings(kelvogen_generated_cases)

set(kelvogen_node_environment
  "KELVOGEN_PACKAGE=${PROJECT_BINARY_DIR}/wasm/npm"
  "KELVOGEN_PROGRAM=$<TARGET_FILE:kelvogen>"
  "KELVOGEN_CASES_PROGRAM=$<TARGET_FILE:kelvogen_generated_cases>"
  "KELVOGEN_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
  "KELVOGEN_TARBALL=${kelvogen_tarball}")
add_test(NAME NodePackage COMMAND ${KELVOGEN_NODE} --test
         ${PROJECT_SOURCE_DIR}/js/test/convert.test.js
         ${PROJECT_SOURCE_DIR}/js/test/call_with_bytes.test.js
         ${PROJECT_SOURCE_DIR}/js/test/command.test.js)
set(kelvogen_tarball_test NodePackageFromItsTarball)
set(kelvogen_page_test NodePackageInTheBrowser)
if(KELVOGEN_NPM)
  add_test(NAME ${kelvogen_tarball_test} COMMAND ${KELVOGEN_NODE} --test
           ${PROJECT_SOURCE_DIR}/js/test/tarball.test.js)
else()
  set(kelvogen_tarball_test "${kelvogen_tarball_test} [needs npm]")
  add_test(NAME ${kelvogen_tarball_test} COMMAND sh -c
           "echo 'skipped: npm is not installed'; exit 77")
endif()
if(KELVOGEN_CHROMIUM)
  add_test(NAME ${kelvogen_page_test} COMMAND ${KELVOGEN_NODE} --test
           ${PROJECT_SOURCE_DIR}/js/test/browser.test.js)
else()
  set(kelvogen_page_test "${kelvogen_page_test} [needs chromium]")
  add_test(NAME ${kelvogen_page_test} COMMAND sh -c
           "echo 'skipped: Chromium is not installed'; exit 77")
endif()
set_tests_properties(NodePackage ${kelvogen_tarball_test}
  ${kelvogen_page_test} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
  ENVIRONMENT "${kelvogen_node_environment}")
set_tests_properties(${kelvogen_page_test} PROPERTIES RESOURCE_LOCK browser)

# The program's own end-to-end tests, its table of faults and its dialog
# tests, run against the node command. The dialog tests give the program a
# PATH of stand-in dialog programs only, so the command runs through a
# script that names node in full. What cannot apply to node:
# - ConversionOutOfMemory: under its 512 MiB limit on the address space node
#   itself cannot start (V8 fails to reserve its code range), whatever the
#   command would do. NodePackage checks that a document beyond memory is a
#   RangeError and that the next conversion works. The other rows under a
#   limit apply, since the command then runs node again without the address
#   space it reserves around a WebAssembly memory; like every row under a
#   limit they skip where the tests are built with AddressSanitizer.
# - DocumentBiggerThanMemory and DecodingOutOfMemoryAmongSeveral: their 64
#   and 100 MiB limits, too, are below what node needs to start.
# - ShowsANameThatIsNotUtf8AsWindows1252 and the C1Bytes rows: node reads
#   its arguments as UTF-8, so a file name that is not UTF-8 reaches the
#   command changed, and no file of that name can be opened.
# - The real-time signals and SIGSEGV, SIGBUS, SIGFPE and SIGILL during a
#   save: node names no real-time signal and keeps the faults for itself
#   (its WebAssembly guard), so no listener of the command can remove the
#   new file on them.
# - ReplacedDocumentKeepsItsAclAndAttributes: node has no call for extended
#   attributes, and an ACL is one.
set(kelvogen_node_command ${PROJECT_BINARY_DIR}/kelvogen-node)
file(GENERATE OUTPUT ${kelvogen_node_command}
  CONTENT "#!/bin/sh\nexec '${KELVOGEN_NODE}' '${PROJECT_BINARY_DIR}/wasm/npm/bin/kelvogen.js' \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
set(kelvogen_node_not_applicable
  Program/Fault.EndsSoundly/ConversionOutOfMemory
  Program/Fault.EndsSoundly/DocumentBiggerThanMemory
  Program/Fault.EndsSoundly/DecodingOutOfMemoryAmongSeveral
  DesktopDialog.ShowsANameThatIsNotUtf8AsWindows1252
  Program/Fault.EndsSoundly/C1BytesInTheConfirmation
  Program/Fault.EndsSoundly/C1BytesInTheWarning
  Program/Fault.EndsSoundly/SIGRTMINDuringASave
  Program/Fault.EndsSoundly/SIGRTMAXDuringASave
  Program/Fault.EndsSoundly/SIGSEGVDuringASave
  Program/Fault.EndsSoundly/SIGBUSDuringASave
  Program/Fault.EndsSoundly/SIGFPEDuringASave
  Program/Fault.EndsSoundly/SIGILLDuringASave
  Program.ReplacedDocumentKeepsItsAclAndAttributes)
# - The other rows under a limit on the address space, where node has no
#   --disable-wasm-trap-handler (node 18): its guard alone is more than the
#   limit, so the command can only say "not enough memory".
execute_process(COMMAND ${KELVOGEN_NODE} -p
                  "process.allowedNodeEnvironmentFlags.has('--disable-wasm-trap-handler')"
                OUTPUT_VARIABLE kelvogen_node_drops_guard OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT kelvogen_node_drops_guard STREQUAL "true")
  message(STATUS "The node command's rows under an address-space limit do not apply: "
                 "${KELVOGEN_NODE} has no --disable-wasm-trap-handler")
  list(APPEND kelvogen_node_not_applicable
    Program/Fault.EndsSoundly/SparseHugeStylesheet
    Program/Fault.EndsSoundly/EndlessDevice
    Program/Fault.EndsSoundly/SemicolonsInOneRule)
endif()
list(JOIN kelvogen_node_not_applicable ":" kelvogen_node_not_applicable)
add_test(NAME NodeCommandPassesTheProgramTests
         COMMAND $<TARGET_FILE:kelvogen_tests>
                 "--gtest_filter=Program.*:Program/Fault.*:DesktopDialog.*-${kelvogen_node_not_applicable}")
set_tests_properties(NodeCommandPassesTheProgramTests PROPERTIES TIMEOUT 600
  ENVIRONMENT "KELVOGEN_PROGRAM_UNDER_TEST=${kelvogen_node_command}")
