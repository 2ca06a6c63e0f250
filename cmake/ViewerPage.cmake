# Writes OUTPUT, a header that holds the viewer page INPUT as bytes, for the
# page that `kelvogen --view` writes: an array of bytes rather than a string
# literal, which compilers limit to 64 KiB under -Wpedantic.
# Usage: cmake -DINPUT=kelvo_view.html -DOUTPUT=ViewerPageBytes.h -P ViewerPage.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# A line of the header for each line of the page.
string(REPLACE "0x0a," "0x0a,\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
     "// Made by cmake/ViewerPage.cmake from share/kelvo_view.html.\n"
     "#pragma once\n#include <string_view>\n"
     "inline constexpr unsigned char kViewerPageBytes[] = {\n${bytes}};\n"
     "// Returns the viewer page as it is in share/kelvo_view.html.\n"
     "inline std::string_view ViewerPage() {\n"
     "  return {reinterpret_cast<const char*>(kViewerPageBytes), sizeof kViewerPageBytes};\n"
     "}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
