// The writing of the document's lines: the escaping copy of selectors,
// names and values, and the growing or handing out of the buffer.
#include "modDocument.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "modByteClass.h"
#include "modText.h"

namespace kelvogen::impl {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The bytes AppendXmlText must look at: markup characters, the ">" of a
// "]]>", controls XML 1.0 cannot carry, and the lead byte of U+FFFE/U+FFFF.
constexpr std::array<bool, 256> kXmlAttention = [] {
  std::array<bool, 256> attention{};
  for (int c = 0; c < 0x20; ++c) attention[c] = true;
  attention['\t'] = attention['\n'] = attention['\r'] = false;
  attention['&'] = attention['<'] = attention['>'] = attention['"'] = true;
  attention[0xEF] = true;
  return attention;
}();

// The longest a byte becomes once escaped: a quote is "&quot;".

// Writes the escape of the attention byte at text[i], or the byte itself
// where it needs none, and returns the position after what it replaced.
std::size_t PutEscaped(char*& out, std::string_view text, std::size_t i,
                       bool attribute) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::string_view replacement;
  std::size_t length = 1;
  if (c == '&') {
    replacement = "&amp;";
  } else if (c == '<') {
    replacement = "&lt;";
  } else if (c == '>') {
    if (i >= 2 && text[i - 1] == ']' && text[i - 2] == ']') {
      replacement = "&gt;";
    }
  } else if (c == '"') {
    if (attribute) replacement = "&quot;";
  } else if (c == 0xEF) {
    if (i + 2 < text.size() && text[i + 1] == '\xBF' &&
        (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      replacement = kReplacementCharacter;  // U+FFFE and U+FFFF
      length = 3;
    }
  } else {
    replacement = kReplacementCharacter;
  }
  if (replacement.empty()) {
    *out++ = static_cast<char>(c);
  } else {
    out = Put(out, replacement);
  }
  return i + length;
}

char* PutXmlTextScalar(char* out, std::string_view text, bool attribute) {
  std::size_t plain = 0;  // start of the run not yet written
  for (std::size_t i = 0; i < text.size();) {
    if (!kXmlAttention[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    out = Put(out, text.substr(plain, i - plain));
    i = plain = PutEscaped(out, text, i, attribute);
  }
  return Put(out, text.substr(plain));
}

#if defined(__SSE2__)
// Reads up to kSlack bytes beyond text and writes up to kSlack bytes beyond
// what it returns.
char* PutXmlTextVector(char* out, std::string_view text, bool attribute) {
  // Outside a name a quote needs no look: compare with "&" twice instead.
  const char quote = attribute ? '"' : '&';
  const char* const data = text.data();
  std::size_t i = 0;
  while (i < text.size()) {
    const __m128i x = LoadBlock(data + i);
    const __m128i markup =
        _mm_or_si128(_mm_or_si128(BytesEqual(x, '&'), BytesEqual(x, '<')),
                     BytesEqual(x, quote));
    unsigned attention =
        ByteBits(_mm_or_si128(_mm_or_si128(XmlControlBytes(x), markup),
                              BytesEqual(x, static_cast<char>(0xEF))));
    // A ">" needs a look only after "]]": bit k + 2 of brackets is a "]" at
    // i + k, with the two bytes of the text before the block below them.
    const unsigned greater = ByteBits(BytesEqual(x, '>'));
    if (greater != 0) {
      const unsigned brackets = (ByteBits(BytesEqual(x, ']')) << 2) |
                                (i >= 1 && data[i - 1] == ']' ? 2u : 0u) |
                                (i >= 2 && data[i - 2] == ']' ? 1u : 0u);
      attention |= greater & brackets & (brackets >> 1);
    }
    const std::size_t left = text.size() - i;
    if (left < 16) attention &= (1u << left) - 1;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
    if (attention == 0) {
      const std::size_t length = left < 16 ? left : 16;
      out += length;
      i += length;
      continue;
    }
    const auto length = static_cast<std::size_t>(std::countr_zero(attention));
    out += length;
    i = PutEscaped(out, text, i + length, attribute);
  }
  return out;
}
#endif

#if defined(__SSE2__)
// Texts shorter than this are written without the vector loop.
constexpr std::size_t kShortest = 8;
#endif

// PutXmlText for texts of kShortest bytes or more, or with a byte to look
// at.
char* PutLongerXmlText(char* out, std::string_view text, bool attribute,
                       ByteScan scan) {
#if defined(__SSE2__)
  if (scan == ByteScan::Vector && text.size() >= kShortest) {
    return PutXmlTextVector(out, text, attribute);
  }
#else
  (void)scan;
#endif
  return PutXmlTextScalar(out, text, attribute);
}

// Writes text as XML character data, or as an attribute value in double
// quotes. Only what would break the document is replaced: markup characters,
// and characters XML 1.0 cannot carry (which become U+FFFD). out has room for
// kMostEscaped bytes per byte of text and kSlack more, and text is followed
// by kSlack readable bytes.
inline char* PutXmlText(char* out, std::string_view text, bool attribute,
                        ByteScan scan) {
#if defined(__SSE2__)
  // Names and values are often a few bytes long: a look at each byte does
  // those faster, and one that needs no escape is copied as a block.
  if (scan == ByteScan::Vector && text.size() < kShortest) {
    if (text.empty()) return out;  // an empty text may have no data at all
    bool attention = false;
    for (const char c : text) {
      attention |= kXmlAttention[static_cast<unsigned char>(c)];
    }
    if (!attention) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LoadBlock(text.data()));
      return out + text.size();
    }
  }
#endif
  return PutLongerXmlText(out, text, attribute, scan);
}

// PutXmlText for a text known to hold no byte that needs an escape: a copy,
// sixteen bytes at a time with the vector scan.
inline char* PutPlainText(char* out, std::string_view text, ByteScan scan) {
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) {
    for (std::size_t i = 0; i < text.size(); i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       LoadBlock(text.data() + i));
    }
    return out + text.size();
  }
#else
  (void)scan;
#endif
  return Put(out, text);
}

#if defined(__SSE2__)
// The bytes of text that kXmlAttention marks; reads up to kSlack bytes
// beyond text.
std::size_t CountAttentionVector(std::string_view text) {
  std::size_t attention = 0;
  for (std::size_t i = 0; i < text.size(); i += 16) {
    const __m128i x = LoadBlock(text.data() + i);
    const __m128i markup =
        _mm_or_si128(_mm_or_si128(BytesEqual(x, '&'), BytesEqual(x, '<')),
                     _mm_or_si128(BytesEqual(x, '>'), BytesEqual(x, '"')));
    auto bits = ByteBits(_mm_or_si128(_mm_or_si128(XmlControlBytes(x), markup),
                                      BytesEqual(x, static_cast<char>(0xEF))));
    const std::size_t left = text.size() - i;
    if (left < 16) bits &= (1u << left) - 1;
    attention += static_cast<std::size_t>(std::popcount(bits));
  }
  return attention;
}
#endif

// EscapedSizeBound for a text of more than kShortText bytes.
std::size_t CountedEscapedSize(std::string_view text, ByteScan scan) {
  std::size_t attention = 0;
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) {
    attention = CountAttentionVector(text);
  } else
#else
  (void)scan;
#endif
  {
    for (const char c : text)
      attention += kXmlAttention[static_cast<unsigned char>(c)];
  }
  return text.size() + (kMostEscaped - 1) * attention;
}

// The most bytes PutXmlText writes for text: kMostEscaped per byte for a
// text up to kShortText bytes, else counted, so that a huge rule asks for no
// more room than it takes. text is followed by kSlack readable bytes.
inline std::size_t EscapedSizeBound(std::string_view text, ByteScan scan) {
  if (text.size() <= kShortText) return kMostEscaped * text.size();
  return CountedEscapedSize(text, scan);
}
}  // namespace

namespace {

// Gives the pieces' buffer room for capacity bytes, keeping what is written.
void GrowPieces(DocumentBuffer& document, std::size_t capacity) {
  // Bytes of operator new, as a string takes them, but not filled.
  std::unique_ptr<char[], RoomRelease> grown(
      static_cast<char*>(::operator new(capacity)));
  if (document.Used > 0) {
    std::memcpy(grown.get(), document.Data, document.Used);
  }
  document.Pieces = std::move(grown);
  document.Data = document.Pieces.get();
  document.Size = capacity;
}

}  // namespace

void ReserveRoom(DocumentBuffer& document, std::size_t capacity) {
  if (document.Take == nullptr) {
    document.Text.reserve(capacity);
    document.Data = document.Text.data();
    document.Size = document.Text.size();
  } else if (capacity > document.Size) {
    GrowPieces(document, capacity);
  }
}

char* MakeMoreRoom(DocumentBuffer& document, std::size_t room) {
  if (document.Take != nullptr) {
    // Only what is known to stay goes out; the lines after it move to the
    // front. A rule's lines are kept once its closing brace is seen, so
    // each is moved at most once.
    const std::size_t ready =
        document.Tentative ? document.Kept : document.Used;
    if (ready > 0 && ready >= document.PieceSize) {
      (*document.Take)(std::string_view(document.Data, ready));
      std::memmove(document.Data, document.Data + ready, document.Used - ready);
      document.Used -= ready;
      document.Kept = 0;
      if (document.Size - document.Used >= room) {
        return document.Data + document.Used;
      }
    }
    // Beyond the reservation only for a line longer than a piece: the
    // buffer then grows as a string grows.
    GrowPieces(document,
               std::max(2 * document.Size, document.Used + room + kRoomStep));
    return document.Data + document.Used;
  }
  std::string& text = document.Text;
  std::size_t size = document.Used + room + kRoomStep;
  if (size > text.capacity()) {
    // Beyond the reservation only if the bound fell short: the string
    // then grows as usual, and the document is still right.
    size = std::max(text.capacity(), document.Used + room);
  }
  text.resize(size);
  document.Data = text.data();
  document.Size = text.size();
  return document.Data + document.Used;
}

void PutSelectorLines(DocumentBuffer& document, std::string_view selectorText,
                      ByteScan scan, bool plain) {
  ForEachPieceOf(selectorText, ',', scan, [&](std::string_view selector) {
    selector = TrimSpaces(selector);
    char* out = MakeRoom(
        document,
        kSelectorStart.size() + kSelectorEnd.size() +
            (plain ? selector.size() : EscapedSizeBound(selector, scan)) +
            kSlack);
    out = Put(out, kSelectorStart);
    out = plain ? PutPlainText(out, selector, scan)
                : PutXmlText(out, selector, false, scan);
    Finish(document, Put(out, kSelectorEnd));
  });
}

void PutPropertyLine(DocumentBuffer& document, std::string_view declaration,
                     ByteScan scan, bool plain) {
  // The pieces of the declaration at ":": the name is the first, the value
  // the second; a value holding a colon is cut off there.
  const std::size_t colon = FindByte(declaration, ':', scan);
  std::string_view name, value;
  if (colon != std::string_view::npos) {
    name = TrimSpaces(declaration.substr(0, colon));
    const std::string_view rest = declaration.substr(colon + 1);
    value = TrimSpaces(rest.substr(0, FindByte(rest, ':', scan)));
  } else if (IsBlank(declaration)) {
    return;  // the gap after a last ";" or between ";;"
  } else {
    name = TrimSpaces(declaration);  // kept, so no stylesheet text is lost
  }
  constexpr std::size_t kMarkup = kPropertyStart.size() +
                                  kPropertyValueStart.size() +
                                  kPropertyEnd.size() + kSlack;
  if (plain) {
    char* out = MakeRoom(document, kMarkup + name.size() + value.size());
    out = PutPlainText(Put(out, kPropertyStart), name, scan);
    out = PutPlainText(Put(out, kPropertyValueStart), value, scan);
    Finish(document, Put(out, kPropertyEnd));
    return;
  }
  char* out = MakeRoom(document, kMarkup + EscapedSizeBound(name, scan) +
                                     EscapedSizeBound(value, scan));
  out = Put(out, kPropertyStart);
  out = PutXmlText(out, name, true, scan);
  out = Put(out, kPropertyValueStart);
  out = PutXmlText(out, value, false, scan);
  Finish(document, Put(out, kPropertyEnd));
}

void PutPropertyLines(DocumentBuffer& document,
                      std::string_view declarationText, ByteScan scan) {
  ForEachPieceOf(declarationText, ';', scan, [&](std::string_view declaration) {
    PutPropertyLine(document, declaration, scan, false);
  });
}

}  // namespace kelvogen::impl
