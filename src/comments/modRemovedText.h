// A text from which stretches are removed in place, for the comment removal
// (docs/comment-removal.md): removed characters are only marked, a bit each,
// and every stretch of them, always at least four long, holds its length at
// both ends, so that walking the kept characters steps over it at once.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvogen::impl {

// What PreviousKept returns when nothing is kept before.
inline constexpr std::size_t kNothingKept = static_cast<std::size_t>(-1);

struct RemovedText {
  std::string text;                    // removed characters only marked
  std::vector<std::uint64_t> removed;  // a bit per character
  // Stretch lengths from 18 on in 8 bytes, as stretches of 4 GiB and more
  // need, rather than in 4 bytes.
  bool wideLengths = false;

  // Takes source over, so that a text its caller no longer needs is not
  // copied.
  RemovedText(std::string source, bool wide)
      : text(std::move(source)),
        removed(text.size() / 64 + 1, 0),
        wideLengths(wide) {}

  std::size_t Size() const { return text.size(); }
  char operator[](std::size_t at) const { return text[at]; }

  bool IsRemoved(std::size_t at) const {
    return (removed[at >> 6] >> (at & 63)) & 1;
  }

  // Marks one kept character removed; MarkStretch must follow before the
  // text is walked again.
  void Remove(std::size_t at) {
    removed[at >> 6] |= std::uint64_t{1} << (at & 63);
  }

  // Records the length of the removed stretch from start through end, at
  // least 4 long, at both of its ends: one byte for 4 to 9, else a marker
  // byte beside a 4- or 8-byte length.
  void MarkStretch(std::size_t start, std::size_t end);

  // The first kept character at or after at, where at is kept or starts a
  // removed stretch; Size() if there is none.
  std::size_t NextKept(std::size_t at) const {
    if (at >= Size() || !IsRemoved(at)) return at;
    return at + StretchLengthAt(at, true);
  }

  // The last kept character at or before at, where at is kept or ends a
  // removed stretch; kNothingKept if there is none.
  std::size_t PreviousKept(std::size_t at) const {
    if (!IsRemoved(at)) return at;
    const std::size_t start = at + 1 - StretchLengthAt(at, false);
    return start == 0 ? kNothingKept : start - 1;
  }

  // The first removed character at or after at and before limit; limit if
  // there is none.
  std::size_t NextRemovedBefore(std::size_t at, std::size_t limit) const {
    std::size_t word = at >> 6;
    const std::size_t lastWord = (limit - 1) >> 6;
    std::uint64_t bits = removed[word] & (~std::uint64_t{0} << (at & 63));
    while (bits == 0) {
      if (++word > lastWord) return limit;
      bits = removed[word];
    }
    return std::min(limit, word * 64 + std::countr_zero(bits));
  }

  // Whether the length kept characters from a and from b, both kept, are
  // the same. Compared a kept stretch at a time, as the texts compared are
  // often long and mostly kept.
  bool SameText(std::size_t a, std::size_t b, std::size_t length) const {
    if (a == b) return true;  // one text, as when a run holds the comment
    while (length > 0) {
      const std::size_t step = std::min(NextRemovedBefore(a, a + length) - a,
                                        NextRemovedBefore(b, b + length) - b);
      if (std::memcmp(&text[a], &text[b], step) != 0) return false;
      length -= step;
      a = NextKept(a + step);
      b = NextKept(b + step);
    }
    return true;
  }

  // The kept characters before end.
  std::string KeptBefore(std::size_t end) const;

 private:
  std::size_t StretchLengthAt(std::size_t at, bool atStart) const {
    const auto marker = static_cast<unsigned char>(text[at]);
    if (marker >= 4) return marker;
    if (marker == 1) {
      std::uint32_t value;
      std::memcpy(&value, &text[atStart ? at + 1 : at - sizeof value],
                  sizeof value);
      return value;
    }
    std::uint64_t value;
    std::memcpy(&value, &text[atStart ? at + 1 : at - sizeof value],
                sizeof value);
    return static_cast<std::size_t>(value);
  }
};

}  // namespace kelvogen::impl
