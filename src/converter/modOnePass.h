// The conversion in one pass over the stylesheet as it is: the bytes that
// cut it into rules, selectors and declarations are found a block at a time
// and each piece is written to the document from where it lies, without
// rewriting the stylesheet first.
#pragma once

#include <cstddef>
#include <string_view>

#include "modDocument.h"
#include "modMarking.h"

namespace kelvogen::impl {

// Returns at least the size of the document of text that WriteInOnePass
// writes, from counts of the bytes that may start a rule, a line or an
// escape, so that a whole document can be reserved once.
std::size_t OnePassSizeBound(std::string_view text, ByteScan scan);

// How wide the one pass looks at its 64-byte windows with the vector scan:
// sixteen bytes at a time (SSE2, the baseline), or 32 (AVX2, where the
// processor offers it). Every width gives the same bits; tests force each.
enum class WindowWidth { Sse2, Avx2 };

// Whether this processor (and this build) can look at windows so.
bool MachineHas(WindowWidth width);

// The widest width MachineHas.
WindowWidth WidestWindow();

// OnePassSizeBound, and whether some "\r" of text is not followed by "\n"
// (which GoesInOnePass refuses), found in the same reading of text, with
// the vector scan at width.
struct OnePassSurvey {
  std::size_t SizeBound = 0;
  bool LoneReturn = false;
};
OnePassSurvey SurveyForOnePass(std::string_view text, ByteScan scan,
                               WindowWidth width = WidestWindow());

// Whether WriteInOnePass takes text: its comments go in one left-to-right
// pass and every "\r" is followed by "\n", so that removing them joins no
// new "\r\n" and the pieces are the stylesheet's own bytes less comments
// and line breaks. With the vector scan the "\r" are looked for at width.
bool GoesInOnePass(std::string_view text, ByteScan scan,
                   WindowWidth width = WidestWindow());

// A whole document is made by the one pass only when OnePassSizeBound is at
// most this many times the stylesheet's size (about 3 for real stylesheets),
// so that its reservation stays near the document's size; a text of
// separators alone ("200 MB of ;") is left to the marking pass, which counts
// its lines exactly.
inline constexpr std::size_t kMostOnePassReserve = 4;

// Writes the document of text, which GoesInOnePass takes, into document,
// whose Text is empty, or reserved for a whole document by
// OnePassSizeBound; text is only read.
void WriteInOnePass(std::string_view text, DocumentBuffer& document,
                    ByteScan scan, WindowWidth width = WidestWindow());

}  // namespace kelvogen::impl
