// The page that `kelvogen --view` opens: the viewer with one document in it,
// self-contained, so that it works offline and loads nothing.
#pragma once

#include <string>
#include <string_view>

// Returns the viewer page viewer with the document's bytes in it, shown under
// name once the page opens. The bytes go in as Base64 inside an element the
// browser never runs or reads as markup, so nothing in the document can act
// in the page; the page's script for the converter, a file beside the
// installed page, is left out.
std::string ViewPage(std::string_view viewer, std::string_view document,
                     std::string_view name);

// Returns the file name of the page for the document at documentPath: its
// file name (cut where the page's name would pass 255 bytes) and a number
// made from the whole path, so that documents of the same name in two
// folders get two pages.
std::string ViewPageName(std::string_view documentPath,
                         std::string_view folderSeparators);

// Returns bytes in Base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);
