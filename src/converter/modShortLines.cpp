// The short line writers: a text of up to 64 bytes is looked at once, a
// block of sixteen at a time, for the bit masks of its separators (commas or
// colons), of the bytes that are not spaces and of the bytes that need an
// escape. Each line is then cut at the separators' bits, trimmed to the
// first and last word bits of its part and copied a block at a time. A text
// with a byte to escape is left to the general writers, which write it the
// same way they always have.
#include "modShortLines.h"

#include <bit>
#include <cstdint>

#include "modByteClass.h"
#include "modText.h"

namespace kelvogen::impl {

#if defined(__SSE2__)
namespace {

// The bits of the first n bytes, n at most 64, without a branch: 64 gives
// no bit from the shift and every bit from the second term.
inline std::uint64_t Below(std::size_t n) {
  return ((std::uint64_t{1} << (n & 63)) - 1) |
         (std::uint64_t{0} - static_cast<std::uint64_t>(n >> 6));
}

inline std::uint64_t BitsAt(__m128i bytes, std::size_t at) {
  return static_cast<std::uint64_t>(ByteBits(bytes)) << at;
}

// The bits of the separators and of the bytes other than a space of text,
// bit k for its byte k.
struct TextBits {
  std::uint64_t Separators = 0;
  std::uint64_t Words = 0;
};

// Reads up to kSlack bytes beyond text, which is at most 64 bytes long and
// not empty.
inline TextBits BitsOf(std::string_view text, char separator) {
  TextBits bits;
  // The first block apart: most texts are one block long.
  const __m128i first = LoadBlock(text.data());
  bits.Separators = ByteBits(BytesEqual(first, separator));
  std::uint64_t spaces = ByteBits(BytesEqual(first, ' '));
  for (std::size_t i = 16; i < text.size(); i += 16) {
    const __m128i x = LoadBlock(text.data() + i);
    bits.Separators |= BitsAt(BytesEqual(x, separator), i);
    spaces |= BitsAt(BytesEqual(x, ' '), i);
  }
  const std::uint64_t in = Below(text.size());
  bits.Separators &= in;
  bits.Words = ~spaces & in;
  return bits;
}

// Whether a selector text needs an escape, as PutXmlText finds outside a
// name: a control XML cannot carry, "&", "<", the lead byte of U+FFFE and
// U+FFFF (any 0xEF, which only costs the general writer's look), or the ">"
// of a "]]>", which lies within one selector as none of its bytes is a
// space or a comma. Reads as BitsOf.
inline bool NeedsEscape(std::string_view text) {
  std::uint64_t always = 0;
  std::uint64_t brackets = 0;
  std::uint64_t greater = 0;
  for (std::size_t i = 0; i < text.size(); i += 16) {
    const __m128i x = LoadBlock(text.data() + i);
    always |= BitsAt(
        _mm_or_si128(_mm_or_si128(XmlControlBytes(x), BytesEqual(x, '&')),
                     _mm_or_si128(BytesEqual(x, '<'),
                                  BytesEqual(x, static_cast<char>(0xEF)))),
        i);
    brackets |= BitsAt(BytesEqual(x, ']'), i);
    greater |= BitsAt(BytesEqual(x, '>'), i);
  }
  return ((always | (greater & (brackets << 1) & (brackets << 2))) &
          Below(text.size())) != 0;
}

// Copies the bytes of text in [begin, end) less the spaces at either end,
// sixteen at a time: writes and reads up to kSlack bytes beyond them.
inline char* PutTrimmed(char* out, std::string_view text, std::uint64_t words,
                        std::size_t begin, std::size_t end) {
  const std::uint64_t part = words & Below(end) & ~Below(begin);
  if (part == 0) return out;
  const auto first = static_cast<std::size_t>(std::countr_zero(part));
  const std::size_t size = kLongestShortText -
                           static_cast<std::size_t>(std::countl_zero(part)) -
                           first;
  const char* from = text.data() + first;
  // Most parts are one block long.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LoadBlock(from));
  for (std::size_t i = 16; i < size; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), LoadBlock(from + i));
  }
  return out + size;
}

}  // namespace

void PutShortSelectorLines(DocumentBuffer& document,
                           std::string_view selectorText, bool plain) {
  if (selectorText.empty()) return;
  if (!plain && NeedsEscape(selectorText)) {
    PutSelectorLines(document, selectorText, ByteScan::Vector);
    return;
  }
  const TextBits bits = BitsOf(selectorText, ',');
  std::uint64_t commas = bits.Separators;
  std::size_t lines = 1;
  for (std::uint64_t c = commas; c != 0; c &= c - 1) ++lines;
  // The room of every line at once: the parts are at most the text.
  char* out =
      MakeRoom(document, lines * (kSelectorStart.size() + kSelectorEnd.size()) +
                             selectorText.size() + kSlack);
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end =
        commas == 0 ? selectorText.size()
                    : static_cast<std::size_t>(std::countr_zero(commas));
    out = Put(out, kSelectorStart);
    out = PutTrimmed(out, selectorText, bits.Words, begin, end);
    out = Put(out, kSelectorEnd);
    if (commas == 0) break;
    commas &= commas - 1;
    begin = end + 1;
  }
  Finish(document, out);
}

void PutShortPropertyLine(DocumentBuffer& document,
                          std::string_view declaration, bool plain) {
  if (declaration.empty()) return;
  if (!plain) {
    PutPropertyLine(document, declaration, ByteScan::Vector);
    return;
  }
  const TextBits bits = BitsOf(declaration, ':');
  std::uint64_t colons = bits.Separators;
  // The name is before the first colon, the value up to the second.
  std::size_t nameEnd = declaration.size();
  std::size_t valueEnd = declaration.size();
  if (colons != 0) {
    nameEnd = static_cast<std::size_t>(std::countr_zero(colons));
    colons &= colons - 1;
    if (colons != 0)
      valueEnd = static_cast<std::size_t>(std::countr_zero(colons));
  } else if (IsBlank(declaration)) {
    return;  // the gap after a last ";" or between ";;"
  }
  char* out =
      MakeRoom(document, kPropertyStart.size() + kPropertyValueStart.size() +
                             kPropertyEnd.size() + declaration.size() + kSlack);
  out = Put(out, kPropertyStart);
  out = PutTrimmed(out, declaration, bits.Words, 0, nameEnd);
  out = Put(out, kPropertyValueStart);
  if (nameEnd < declaration.size()) {
    out = PutTrimmed(out, declaration, bits.Words, nameEnd + 1, valueEnd);
  }
  Finish(document, Put(out, kPropertyEnd));
}

#else

void PutShortSelectorLines(DocumentBuffer& document,
                           std::string_view selectorText, bool plain) {
  PutSelectorLines(document, selectorText, ByteScan::Vector, plain);
}

void PutShortPropertyLine(DocumentBuffer& document,
                          std::string_view declaration, bool plain) {
  PutPropertyLine(document, declaration, ByteScan::Vector, plain);
}

#endif

}  // namespace kelvogen::impl
