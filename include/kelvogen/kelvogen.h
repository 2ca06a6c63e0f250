// kelvogen: a CSS stylesheet in, the kelvo XML document for it out.
//
// Every function may be called from any number of threads at once: the
// library keeps no state between calls, and a sink is called only on the
// thread that called the conversion.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kelvogen/kelvogen_export.h"
#include "kelvogen/kelvogen_version.h"

namespace kelvogen {

// Takes the next piece of a document; the bytes stay valid only during the
// call. An exception it throws stops the conversion and goes on to the
// conversion's caller.
using DocumentSink = std::function<void(std::string_view piece)>;

// Returns the document for the bytes of a stylesheet: exactly the bytes the
// kelvogen program saves, the final line break included. Bytes that are not
// strict UTF-8 are read as Windows-1252. Throws std::bad_alloc or
// std::length_error when the document does not fit in memory.
KELVOGEN_API std::string ConvertStylesheet(std::string_view stylesheet);

// Hands the document ConvertStylesheet returns to sink in order, a piece at
// a time (about a megabyte, more only where one line is longer), so that it
// need never be held whole. The stylesheet's own buffer becomes the
// converter's working text: move it in to hold no copy of it. Throws what
// ConvertStylesheet throws, and what sink throws.
KELVOGEN_API void ConvertStylesheetInPieces(std::string stylesheet,
                                            const DocumentSink& sink);

// Returns the path the kelvogen program saves the document for the
// stylesheet at inputPath to: the folder part as given, the file name
// lower-cased with each ".css" in any case made ".xml", or with ".xml" added
// when it has none. The folder part ends at the last "/" (or "\" on Windows).
KELVOGEN_API std::string OutputPath(std::string_view inputPath);

// Returns the version of the library loaded, as "MAJOR.MINOR.PATCH"; it may
// differ from KELVOGEN_VERSION_STRING, the version of the headers.
KELVOGEN_API std::string_view Version();

}  // namespace kelvogen
