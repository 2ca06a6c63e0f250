// Whole-text primitives shared by the driver and the converter: replace,
// split, trim, search, cut and lower-case. Positions are 1-based.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvogen::impl {

enum class CompareMode {
  BinaryCompare,  // characters match only when their codes are equal
  TextCompare,    // A to Z match a to z; everything else matches only itself
};

// Returns text with every match of find replaced, in one left-to-right pass:
// matches never overlap and replaced text is never examined again. An empty
// find or text leaves text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view find,
                       std::string_view replacement, CompareMode mode);

// Does ReplaceAll(text, find, replacement, BinaryCompare) on text itself,
// without a second buffer when replacement is no longer than find. Returns
// whether text changed.
bool ReplaceAllInPlace(std::string& text, std::string_view find,
                       std::string_view replacement);

// Returns the pieces between the delimiters, views into text: k delimiters
// give k + 1 pieces, an empty text gives none.
std::vector<std::string_view> SplitText(std::string_view text, char delimiter);

// Calls visit on each piece that SplitText would return, in order, without
// building the list.
template <typename Visit>
void ForEachPiece(std::string_view text, char delimiter, Visit&& visit) {
  if (text.empty()) return;
  for (;;) {
    const std::size_t end = text.find(delimiter);
    visit(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// Returns text without the spaces (code 32) at either end; other blanks stay.
// Inline: the converter trims every selector, name and value.
inline std::string_view TrimSpaces(std::string_view text) {
  // Plain loops: the library's search for "not one of these" costs a call
  // per character, and most texts have a space or none at either end.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

// Whether text holds nothing but blanks: spaces, tabs, CR, LF and form
// feeds. Inline, and a plain loop: the library's search costs a call per
// character, and the converter asks this of every declaration.
inline bool IsBlank(std::string_view text) {
  // NOLINTNEXTLINE(readability-use-anyofallof): the loop is the point here
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f') {
      return false;
    }
  }
  return true;
}

// Returns the 1-based position of the first find at or after start (1-based),
// or 0 when there is none or find is empty.
std::size_t FindText(std::size_t start, std::string_view text,
                     std::string_view find);

// Returns up to length characters of text from the 1-based position start.
std::string_view MidText(std::string_view text, std::size_t start,
                         std::size_t length);

// Returns text with A to Z replaced by a to z; every other byte stays.
std::string LowerCase(std::string_view text);

}  // namespace kelvogen::impl
