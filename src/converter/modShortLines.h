// The lines of a short selector text or declaration, written from bit masks
// of its bytes: one look at each block of sixteen finds the commas or colons
// and the spaces that trimming drops, so that each line is cut, trimmed and
// copied without a search per piece.
#pragma once

#include <cstddef>
#include <string_view>

#include "modDocument.h"

namespace kelvogen::impl {

// The longest text the short writers take: one bit of a mask per byte.
inline constexpr std::size_t kLongestShortText = 64;

// PutSelectorLines with the vector scan for a text of at most
// kLongestShortText bytes followed by kSlack readable bytes; the same lines.
// With plain (no byte of the text may need an escape) it is not looked at
// for escapes.
void PutShortSelectorLines(DocumentBuffer& document,
                           std::string_view selectorText, bool plain);

// PutPropertyLine with the vector scan for a declaration of at most
// kLongestShortText bytes followed by kSlack readable bytes; the same line.
// One that may need an escape (not plain) goes to PutPropertyLine.
void PutShortPropertyLine(DocumentBuffer& document,
                          std::string_view declaration, bool plain);

}  // namespace kelvogen::impl
