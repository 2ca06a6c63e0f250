// The stylesheet converter: normalise the text, cut it into rules at the
// braces, and write each rule as a style element of the kelvo document.
#include "modMain.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "comments/modComments.h"
#include "modByteClass.h"
#include "modMarking.h"
#include "modMiscText.h"
#include "modText.h"

namespace kelvogen::impl {

namespace {

constexpr std::string_view kDocumentHeader =
    "<?xml version=\"1.0\" ?>\r\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"kelvo_view.xsl\" ?>\r\n"
    "<!DOCTYPE kelvo SYSTEM \"kelvo.dtd\">\r\n"
    "<kelvo>\r\n"
    "\r\n";
constexpr std::string_view kDocumentFooter = "</kelvo>";
// The markup around each rule, selector and property; the document's size
// bound counts the same pieces.
constexpr std::string_view kStyleStart = "<style>\r\n";
constexpr std::string_view kStyleEnd = "</style>\r\n\r\n";
constexpr std::string_view kSelectorStart = "    <selector>";
constexpr std::string_view kSelectorEnd = "</selector>\r\n";
constexpr std::string_view kPropertyStart = "    <property name=\"";
constexpr std::string_view kPropertyValueStart = "\">";
constexpr std::string_view kPropertyEnd = "</property>\r\n";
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
constexpr std::size_t kMostEscaped = 6;
// What the vector loops may write or read beyond the end of their bytes.
constexpr std::size_t kSlack = 16;
// Texts up to this long are given room for their longest escape unseen.
constexpr std::size_t kShortText = 256;
// How much more room than it takes a line may ask for: the unseen escapes
// of its name and value, and the slack. The document reserves that beyond
// its bound, so that the last lines never make it grow.
constexpr std::size_t kMostRoomUnused =
    2 * (kMostEscaped - 1) * kShortText + kSlack;

// The document as it is written: bytes up to Used are the document, the
// rest of the string's size is room for the next line. The room is made a
// little at a time within the reserved capacity, so that making it (which
// fills it with zeros) touches memory that is written next anyway.
// With Take, the document is handed out a piece at a time instead: once
// PieceSize bytes are written they go to Take and the buffer starts again.
struct DocumentBuffer {
  std::string Text;
  std::size_t Used = 0;
  const DocumentPieceTaker* Take = nullptr;
  std::size_t PieceSize = 0;
};

// How much room is made at a time.
constexpr std::size_t kRoomStep = 64 << 10;

// MakeRoom once the room made so far is used up: hands a full piece on, or
// makes more room.
char* MakeMoreRoom(DocumentBuffer& document, std::size_t room) {
  std::string& text = document.Text;
  if (document.Take != nullptr && document.Used > 0 &&
      document.Used >= document.PieceSize) {
    (*document.Take)(std::string_view(text.data(), document.Used));
    document.Used = 0;
    if (text.size() >= room) return text.data();
  }
  std::size_t size = document.Used + room + kRoomStep;
  if (size > text.capacity()) {
    // Beyond the reservation only if the bound fell short: the string
    // then grows as usual, and the document is still right.
    size = std::max(text.capacity(), document.Used + room);
  }
  text.resize(size);
  return text.data() + document.Used;
}

// Returns where the next line goes, with at least room bytes after it.
inline char* MakeRoom(DocumentBuffer& document, std::size_t room) {
  std::string& text = document.Text;
  if (text.size() - document.Used < room) return MakeMoreRoom(document, room);
  return text.data() + document.Used;
}

void Finish(DocumentBuffer& document, const char* end) {
  document.Used = static_cast<std::size_t>(end - document.Text.data());
}

char* Put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty text may have no data at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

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

// Position of the first c in text, or npos; reads up to kSlack bytes beyond
// text. Faster than a library search on the short texts of rules.
std::size_t FindByteVector(std::string_view text, char c) {
  for (std::size_t i = 0; i < text.size(); i += 16) {
    const unsigned found = ByteBits(BytesEqual(LoadBlock(text.data() + i), c));
    if (found != 0) {
      const std::size_t at = i + std::countr_zero(found);
      return at < text.size() ? at : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}
#endif

std::size_t FindByte(std::string_view text, char c, ByteScan scan) {
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) return FindByteVector(text, c);
#else
  (void)scan;
#endif
  return text.find(c);
}

// ForEachPiece for texts followed by kSlack readable bytes.
template <typename Visit>
void ForEachPieceOf(std::string_view text, char delimiter, ByteScan scan,
                    Visit&& visit) {
  if (text.empty()) return;
  for (;;) {
    const std::size_t end = FindByte(text, delimiter, scan);
    visit(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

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

void PutSelectorLines(DocumentBuffer& document, std::string_view selectorText,
                      ByteScan scan) {
  ForEachPieceOf(selectorText, ',', scan, [&](std::string_view selector) {
    selector = TrimSpaces(selector);
    char* out =
        MakeRoom(document, kSelectorStart.size() + kSelectorEnd.size() +
                               EscapedSizeBound(selector, scan) + kSlack);
    out = Put(out, kSelectorStart);
    out = PutXmlText(out, selector, false, scan);
    Finish(document, Put(out, kSelectorEnd));
  });
}

void PutPropertyLine(DocumentBuffer& document, std::string_view declaration,
                     ByteScan scan) {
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
  char* out = MakeRoom(document,
                       kPropertyStart.size() + kPropertyValueStart.size() +
                           kPropertyEnd.size() + EscapedSizeBound(name, scan) +
                           EscapedSizeBound(value, scan) + kSlack);
  out = Put(out, kPropertyStart);
  out = PutXmlText(out, name, true, scan);
  out = Put(out, kPropertyValueStart);
  out = PutXmlText(out, value, false, scan);
  Finish(document, Put(out, kPropertyEnd));
}

void PutPropertyLines(DocumentBuffer& document,
                      std::string_view declarationText, ByteScan scan) {
  ForEachPieceOf(declarationText, ';', scan, [&](std::string_view declaration) {
    PutPropertyLine(document, declaration, scan);
  });
}

// Inline, so that the markup's length is known where it is copied.
inline void PutText(DocumentBuffer& document, std::string_view text) {
  Finish(document, Put(MakeRoom(document, text.size()), text));
}

}  // namespace

std::size_t DocumentSizeBound(const DocumentCounts& counts) {
  return kDocumentHeader.size() + kDocumentFooter.size() +
         counts.Rules * (kStyleStart.size() + kStyleEnd.size()) +
         counts.SelectorLines * (kSelectorStart.size() + kSelectorEnd.size()) +
         counts.PropertyLines *
             (kPropertyStart.size() + kPropertyValueStart.size() +
              kPropertyEnd.size()) +
         counts.TextBytes;
}

std::string StripComments(std::string_view text) {
  if (!CommentsGoInOnePass(text)) {
    return StripCommentsRepeatedly(std::string(text));
  }
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t open = text.find("/*"); open != std::string_view::npos;
       open = text.find("/*", done)) {
    result.append(text.substr(done, open - done));
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return result;
    done = close + 2;
  }
  result.append(text.substr(done));
  return result;
}

std::string NormalizeStylesheet(std::string_view text) {
  // After the comments every step only shortens the text or keeps its
  // length, so the rest is done within the one copy StripComments made.
  std::string t = StripComments(text);
  ReplaceAllInPlace(t, "\r\n", "");
  // A lone "\r" and a lone "\n" that the removal brought together.
  t = ReplaceUntilStable(std::move(t), "\r\n", "; ");
  ReplaceAllInPlace(t, ";}", "}");
  return t;
}

std::string MarkBraces(std::string text, char marker) {
  // Replacing "{" and then "}" one at a time, in a single pass.
  for (char& c : text) {
    if (c == '{' || c == '}') c = marker;
  }
  return text;
}

std::string SelectorsToXml(std::string_view selectorText) {
  // The lines are written from a copy that has the slack the writer reads.
  const std::string padded =
      std::string(selectorText) + std::string(kSlack, ' ');
  DocumentBuffer lines;
  PutSelectorLines(lines,
                   std::string_view(padded).substr(0, selectorText.size()),
                   ByteScan::Vector);
  lines.Text.resize(lines.Used);
  return std::move(lines.Text);
}

std::string DeclarationsToXml(std::string_view declarationText) {
  const std::string padded =
      std::string(declarationText) + std::string(kSlack, ' ');
  DocumentBuffer lines;
  PutPropertyLines(lines,
                   std::string_view(padded).substr(0, declarationText.size()),
                   ByteScan::Vector);
  lines.Text.resize(lines.Used);
  return std::move(lines.Text);
}

namespace {

// Writes the document for text into document, whose Text is empty.
void BuildDocument(std::string text, DocumentBuffer& document, ByteScan scan) {
  // The stylesheet's own buffer becomes the marked text, so that no copy of
  // it is held beside the document.
  MarkedStylesheet marked = MarkStylesheet(std::move(text), scan);
  const std::size_t markedSize = marked.Text.size();
  marked.Text.append(kSlack, ' ');  // read by the vector loops, never written
  const std::string_view markedText =
      std::string_view(marked.Text).substr(0, markedSize);

  // Handed out in pieces, the document needs a piece's room at most.
  const std::size_t bound = DocumentSizeBound(marked.Counts);
  document.Text.reserve(
      (document.Take == nullptr
           ? bound
           : std::min(bound, document.PieceSize + kRoomStep)) +
      kMostRoomUnused);
  PutText(document, kDocumentHeader);
  // The pieces of SplitText pair up as selector text and declaration text.
  // A rule is complete only when a piece follows it, so the one or two
  // pieces after the last complete rule are dropped. Each rule is written as
  // soon as it is known to be complete, so no list of pieces is kept.
  StyleRule rule;
  std::size_t piecesOfRule = 0;
  ForEachPieceOf(markedText, RuleMarker, scan, [&](std::string_view piece) {
    if (piecesOfRule == 2) {
      PutText(document, kStyleStart);
      PutSelectorLines(document, rule.SelectorText, scan);
      PutPropertyLines(document, rule.DeclarationText, scan);
      PutText(document, kStyleEnd);
      piecesOfRule = 0;
    }
    (piecesOfRule == 0 ? rule.SelectorText : rule.DeclarationText) = piece;
    ++piecesOfRule;
  });
  PutText(document, kDocumentFooter);
}

}  // namespace

std::string ConvertStylesheet(std::string text, ByteScan scan) {
  DocumentBuffer document;
  BuildDocument(std::move(text), document, scan);
  document.Text.resize(document.Used);
  return std::move(document.Text);
}

void ConvertStylesheetInPieces(std::string text, const DocumentPieceTaker& take,
                               std::size_t pieceSize, ByteScan scan) {
  DocumentBuffer document;
  document.Take = &take;
  document.PieceSize = pieceSize;
  BuildDocument(std::move(text), document, scan);
  if (document.Used > 0)
    take(std::string_view(document.Text.data(), document.Used));
}

std::string OutputPath(std::string_view inputPath,
                       std::string_view folderSeparators) {
  const std::size_t slash = inputPath.find_last_of(folderSeparators);
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view folder = inputPath.substr(0, nameStart);
  const std::string_view name = inputPath.substr(nameStart);
  // A name without ".css" would otherwise become the stylesheet's own name.
  if (LowerCase(name).find(".css") == std::string::npos) {
    return std::string(folder) + LowerCase(name) + ".xml";
  }
  return std::string(folder) +
         LowerCase(ReplaceAll(name, ".css", ".xml", CompareMode::TextCompare));
}

}  // namespace kelvogen::impl
