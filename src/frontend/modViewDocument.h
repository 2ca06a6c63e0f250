// Viewing saved documents, as --view asks: a page of the viewer with the
// document in it, in the user's cache folder, handed to the desktop's opener.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvogen::impl {

// Opens the saved document at documentPath in viewer, the viewer page as it
// is installed. Shows the "View" warning where it cannot; returns whether it
// could.
bool ViewDocument(const std::string& documentPath, std::string_view viewer);

// Converts each stylesheet as ConvertStylesheets does, shows every outcome,
// then views each saved document in viewer. Returns the exit status: 0 when
// every document was saved and viewed, else 1.
int ConvertAndView(const std::vector<std::string>& stylesheets,
                   std::string_view viewer);

}  // namespace kelvogen::impl
