// kelvogen: a CSS stylesheet in, the kelvo XML document for it out.
#pragma once

#include <string>
#include <string_view>

#if defined(_WIN32) && defined(KELVOGEN_SHARED)
#ifdef KELVOGEN_BUILDING
#define KELVOGEN_API __declspec(dllexport)
#else
#define KELVOGEN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KELVOGEN_API __attribute__((visibility("default")))
#else
#define KELVOGEN_API
#endif

namespace kelvogen {

// Returns the document for the bytes of a stylesheet: exactly the bytes the
// kelvogen program saves, the final line break included. Bytes that are not
// strict UTF-8 are read as Windows-1252. Throws std::bad_alloc or
// std::length_error when the document does not fit in memory.
KELVOGEN_API std::string ConvertStylesheet(std::string_view stylesheet);

// Returns the path the kelvogen program saves the document for the
// stylesheet at inputPath to: the folder part as given, the file name
// lower-cased with each ".css" in any case made ".xml", or with ".xml" added
// when it has none. The folder part ends at the last "/" (or "\" on Windows).
KELVOGEN_API std::string OutputPath(std::string_view inputPath);

}  // namespace kelvogen
