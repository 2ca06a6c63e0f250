// The text that the converter cuts into rules, made in one pass over the
// stylesheet, with the counts that bound the size of its document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvogen::impl {

// Stands for either brace once MarkBraces has run.
inline constexpr char RuleMarker = '|';

// How the byte-finding loops of the converter look at the text: sixteen
// bytes at a time where the processor has SSE2, or one at a time. Both give
// the same results; tests run both.
enum class ByteScan { Vector, Scalar };

// What the document of a marked text holds, counted over the rules that the
// converter writes: style blocks, selector and property lines, and at least
// as many bytes as their texts take once escaped.
struct DocumentCounts {
  std::size_t Rules = 0;
  std::size_t SelectorLines = 0;
  std::size_t PropertyLines = 0;
  std::size_t TextBytes = 0;
};

// The marked text and the counts of its document.
struct MarkedStylesheet {
  std::string Text;
  DocumentCounts Counts;
};

// Whether removing each comment from its "/*" to the first "*/" after it,
// left to right, gives the text that the removal loop gives: so it is when no
// "/*" starts inside a comment or right after one ("*/*").
bool CommentsGoInOnePass(std::string_view text);

// Returns MarkBraces(NormalizeStylesheet(text), RuleMarker), made within
// text's own buffer in one pass where one left-to-right pass removes the
// comments (else after the general removal), with the counts of its
// document. The line counts are exact; TextBytes exceeds the bytes of the
// escaped texts by at most six per byte of the text.
MarkedStylesheet MarkStylesheet(std::string text, ByteScan scan);

}  // namespace kelvogen::impl
