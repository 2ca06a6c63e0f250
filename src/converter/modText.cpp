// Whole-text primitives. They work on bytes: every delimiter the system uses
// is ASCII, and no byte of a multi-byte UTF-8 character is ASCII, so byte
// positions give the same results as character positions would.
#include "modText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvogen::impl {

namespace {

char FoldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchesAt(std::string_view text, std::size_t at, std::string_view find) {
  for (std::size_t i = 0; i < find.size(); ++i) {
    if (FoldCase(text[at + i]) != FoldCase(find[i])) return false;
  }
  return true;
}

// Position of the first match of find at or after from, or npos.
std::size_t FindMatch(std::string_view text, std::string_view find,
                      std::size_t from, CompareMode mode) {
  if (mode == CompareMode::BinaryCompare) return text.find(find, from);
  if (text.size() < find.size()) return std::string_view::npos;
  for (std::size_t at = from; at + find.size() <= text.size(); ++at) {
    if (MatchesAt(text, at, find)) return at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view find,
                       std::string_view replacement, CompareMode mode) {
  if (find.empty() || text.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = FindMatch(text, find, 0, mode);
       at != std::string_view::npos; at = FindMatch(text, find, done, mode)) {
    result.append(text.substr(done, at - done));
    result.append(replacement);
    done = at + find.size();
  }
  result.append(text.substr(done));
  return result;
}

bool ReplaceAllInPlace(std::string& text, std::string_view find,
                       std::string_view replacement) {
  if (find.empty() || text.empty()) return false;
  if (replacement.size() > find.size()) {
    std::string result =
        ReplaceAll(text, find, replacement, CompareMode::BinaryCompare);
    const bool changed = result != text;
    text = std::move(result);
    return changed;
  }
  // Kept text moves left only, so what is written never passes what is
  // still to be searched.
  char* const data = text.data();
  const std::string_view original(data, text.size());
  std::size_t done = 0;     // read position
  std::size_t written = 0;  // write position
  bool matched = false;
  for (std::size_t at = original.find(find); at != std::string_view::npos;
       at = original.find(find, done)) {
    matched = true;
    if (written != done) std::memmove(data + written, data + done, at - done);
    written += at - done;
    std::memcpy(data + written, replacement.data(), replacement.size());
    written += replacement.size();
    done = at + find.size();
  }
  if (!matched) return false;
  if (written != done) {
    std::memmove(data + written, data + done, text.size() - done);
  }
  text.resize(written + text.size() - done);
  return replacement != find;
}

std::vector<std::string_view> SplitText(std::string_view text, char delimiter) {
  std::vector<std::string_view> pieces;
  ForEachPiece(text, delimiter,
               [&pieces](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

std::size_t FindText(std::size_t start, std::string_view text,
                     std::string_view find) {
  if (find.empty() || start == 0 || start > text.size()) return 0;
  const std::size_t at = text.find(find, start - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string_view MidText(std::string_view text, std::size_t start,
                         std::size_t length) {
  if (start == 0 || start > text.size()) return {};
  return text.substr(start - 1, length);
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), FoldCase);
  return result;
}

}  // namespace kelvogen::impl
