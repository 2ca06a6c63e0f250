// Conversion between the UTF-16 of Windows' wide-character calls and the
// UTF-8 texts of the core.
#pragma once

#include <string>
#include <string_view>

// Returns text as UTF-8. An unpaired surrogate, which Windows allows in file
// names, is encoded on its own (as WTF-8 does), so that WideText gives back
// exactly the same units and the file can still be opened.
std::string NarrowText(std::u16string_view text);

// Returns UTF-8 text (with NarrowText's surrogates) as UTF-16. A byte that
// starts no character becomes U+FFFD.
std::u16string WideText(std::string_view text);
