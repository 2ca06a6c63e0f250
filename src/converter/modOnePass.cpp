// The one pass: the bytes that may end a piece ("{", "}", the rule marker,
// ";", "/" and "\r") are found 64 at a time as a bit mask, and visited in
// order. A piece is a run of the stylesheet's bytes between two of them, cut
// into spans where a comment or a "\r\n" leaves the text. A selector text or
// a declaration of one span (or of one span and spans of spaces, which
// trimming drops) is written from the stylesheet itself; one of several
// spans is gathered into a small buffer first. The lines of a rule are
// written as its pieces end, before it is known whether a closing brace
// follows, and taken back at the end of the text when none does.
#include "modOnePass.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "comments/modComments.h"
#include "modByteClass.h"

namespace kelvogen::impl {

namespace {

constexpr std::size_t kWindow = 64;

bool IsStop(char c) {
  return c == '{' || c == '}' || c == RuleMarker || c == ';' || c == '/' ||
         c == '\r';
}

std::uint64_t StopBitsScalar(const char* data) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kWindow; ++k) {
    bits |= static_cast<std::uint64_t>(IsStop(data[k])) << k;
  }
  return bits;
}

#if defined(__SSE2__)
std::uint64_t StopBitsVector(const char* data) {
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < kWindow; k += 16) {
    const __m128i x = LoadBlock(data + k);
    const __m128i braces =
        _mm_or_si128(_mm_or_si128(BytesEqual(x, '{'), BytesEqual(x, '}')),
                     BytesEqual(x, RuleMarker));
    const __m128i others =
        _mm_or_si128(_mm_or_si128(BytesEqual(x, ';'), BytesEqual(x, '/')),
                     BytesEqual(x, '\r'));
    bits |= static_cast<std::uint64_t>(ByteBits(_mm_or_si128(braces, others)))
            << k;
  }
  return bits;
}
#endif

// The stops among the 64 bytes from at (fewer at the end of text), bit k
// for the byte at + k.
std::uint64_t StopBits(std::string_view text, std::size_t at, ByteScan scan) {
  const char* data = text.data() + at;
  char last[kWindow] = {};  // the end of the text, padded with no stops
  if (text.size() - at < kWindow) {
    std::memcpy(last, data, text.size() - at);
    data = last;
  }
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) return StopBitsVector(data);
#else
  (void)scan;
#endif
  return StopBitsScalar(data);
}

bool AllSpaces(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

struct Span {
  std::size_t Begin;
  std::size_t End;
};

// The state of the pass: the spans of the piece being read, and the buffer
// that gathers a piece of several.
struct Pass {
  std::string_view Text;
  DocumentBuffer* Document = nullptr;
  ByteScan Scan = ByteScan::Vector;
  bool InDeclarations = false;
  std::size_t SpanStart = 0;
  std::vector<Span> Spans;
  std::string Gathered;
};

void EndSpan(Pass& p, std::size_t end) {
  if (end > p.SpanStart) p.Spans.push_back({p.SpanStart, end});
}

// The piece's text as the normalised stylesheet holds it, less the spaces
// at its ends that trimming drops anyway, followed by kSlack readable
// bytes; with dropSemicolon, less a last ";" (the one before a "}").
std::string_view PieceText(Pass& p, bool dropSemicolon) {
  const std::vector<Span>& spans = p.Spans;
  if (spans.empty()) return {};
  // One span that is not all spaces, or none, is written where it lies.
  std::size_t chosen = spans.size();
  bool single = true;
  if (spans.size() == 1) {
    chosen = 0;
  } else {
    for (std::size_t i = 0; i < spans.size() && single; ++i) {
      const Span& s = spans[i];
      if (AllSpaces(p.Text.substr(s.Begin, s.End - s.Begin))) continue;
      single = chosen == spans.size();
      chosen = i;
    }
    if (chosen == spans.size()) chosen = 0;  // all spaces: any of them
  }
  if (single) {
    Span s = spans[chosen];
    // A ";" so dropped ends the last span, which is then the one chosen.
    if (dropSemicolon && p.Text[spans.back().End - 1] == ';') --s.End;
    if (s.End > s.Begin && s.End + kSlack <= p.Text.size()) {
      return p.Text.substr(s.Begin, s.End - s.Begin);
    }
  }
  std::string& gathered = p.Gathered;
  gathered.clear();
  for (const Span& s : spans) {
    gathered.append(p.Text.substr(s.Begin, s.End - s.Begin));
  }
  if (dropSemicolon && gathered.back() == ';') gathered.pop_back();
  const std::size_t size = gathered.size();
  gathered.append(kSlack, ' ');
  return std::string_view(gathered).substr(0, size);
}

void EndDeclaration(Pass& p) {
  PutPropertyLine(*p.Document, PieceText(p, false), p.Scan);
  p.Spans.clear();
}

// A brace, or the rule marker, at position at ends the piece.
void EndPiece(Pass& p, char brace) {
  DocumentBuffer& document = *p.Document;
  if (p.InDeclarations) {
    EndDeclaration(p);
    PutText(document, kStyleEnd);
    document.Kept = document.Used;
  } else {
    PutText(document, kStyleStart);
    PutSelectorLines(document, PieceText(p, brace == '}'), p.Scan);
    p.Spans.clear();
  }
  p.InDeclarations = !p.InDeclarations;
}

// Takes the stop at at; returns where the search for the next goes on, or
// at + 1.
std::size_t TakeStop(Pass& p, std::size_t at) {
  const std::string_view text = p.Text;
  const char c = text[at];
  if (c == '/') {
    if (at + 1 == text.size() || text[at + 1] != '*') return at + 1;
    EndSpan(p, at);
    // An unclosed comment runs to the end of the text.
    const std::size_t close = text.find("*/", at + 2);
    p.SpanStart = close == std::string_view::npos ? text.size() : close + 2;
    return p.SpanStart;
  }
  if (c == '\r') {  // always before "\n" here
    EndSpan(p, at);
    p.SpanStart = at + 2;
    return at + 1;
  }
  if (c == ';') {
    if (!p.InDeclarations) return at + 1;
    EndSpan(p, at);
    EndDeclaration(p);
  } else {
    EndSpan(p, at);
    EndPiece(p, c);
  }
  p.SpanStart = at + 1;
  return at + 1;
}

bool LoneReturnScalar(std::string_view text, std::size_t from) {
  for (std::size_t i = text.find('\r', from); i != std::string_view::npos;
       i = text.find('\r', i + 1)) {
    if (i + 1 == text.size() || text[i + 1] != '\n') return true;
  }
  return false;
}

// Whether some "\r" of text is not followed by "\n".
bool HasLoneReturn(std::string_view text, ByteScan scan) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) {
    for (; i + 17 <= text.size(); i += 16) {
      const unsigned returns =
          ByteBits(BytesEqual(LoadBlock(text.data() + i), '\r'));
      if (returns == 0) continue;
      const unsigned feeds =
          ByteBits(BytesEqual(LoadBlock(text.data() + i + 1), '\n'));
      if ((returns & ~feeds) != 0) return true;
    }
  }
#else
  (void)scan;
#endif
  return LoneReturnScalar(text, i);
}

// What OnePassSizeBound counts: braces and markers (two to a rule), commas
// and semicolons (a line each at most), and bytes that may grow once
// escaped.
struct BoundCounts {
  std::size_t Braces = 0;
  std::size_t Separators = 0;
  std::size_t Escapes = 0;
};

void CountScalar(std::string_view text, BoundCounts& counts) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    counts.Braces += c == '{' || c == '}' || c == RuleMarker;
    counts.Separators += c == ',' || c == ';';
    counts.Escapes += (u < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
                      c == '&' || c == '<' || c == '>' || c == '"';
  }
}

#if defined(__SSE2__)
// Sums the byte counters of sums into total: each counter is at most 255.
std::size_t SumBytes(__m128i sums) {
  const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
         static_cast<std::size_t>(
             _mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
}

// Counts sixteen bytes at a time in byte counters, summed before any can
// pass 255; returns where the bytes it left begin.
std::size_t CountVector(std::string_view text, BoundCounts& counts) {
  std::size_t i = 0;
  while (text.size() - i >= 16) {
    __m128i braces = _mm_setzero_si128();
    __m128i separators = _mm_setzero_si128();
    __m128i escapes = _mm_setzero_si128();
    for (int round = 0; round < 255 && text.size() - i >= 16; ++round) {
      const __m128i x = LoadBlock(text.data() + i);
      braces = _mm_sub_epi8(
          braces,
          _mm_or_si128(_mm_or_si128(BytesEqual(x, '{'), BytesEqual(x, '}')),
                       BytesEqual(x, RuleMarker)));
      separators = _mm_sub_epi8(
          separators, _mm_or_si128(BytesEqual(x, ','), BytesEqual(x, ';')));
      const __m128i markup =
          _mm_or_si128(_mm_or_si128(BytesEqual(x, '&'), BytesEqual(x, '<')),
                       _mm_or_si128(BytesEqual(x, '>'), BytesEqual(x, '"')));
      escapes = _mm_sub_epi8(escapes, _mm_or_si128(markup, XmlControlBytes(x)));
      i += 16;
    }
    counts.Braces += SumBytes(braces);
    counts.Separators += SumBytes(separators);
    counts.Escapes += SumBytes(escapes);
  }
  return i;
}
#endif

}  // namespace

std::size_t OnePassSizeBound(std::string_view text, ByteScan scan) {
  BoundCounts counts;
  std::size_t counted = 0;
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) counted = CountVector(text, counts);
#else
  (void)scan;
#endif
  CountScalar(text.substr(counted), counts);
  const std::size_t line = std::max(
      kSelectorStart.size() + kSelectorEnd.size(),
      kPropertyStart.size() + kPropertyValueStart.size() + kPropertyEnd.size());
  // A rule has a selector line and a property line more than its commas and
  // semicolons give; a text byte grows by at most five ("&quot;").
  const std::size_t rules = counts.Braces / 2;
  return kDocumentHeader.size() + kDocumentFooter.size() +
         rules * (kStyleStart.size() + kStyleEnd.size() + 2 * line) +
         counts.Separators * line + text.size() +
         (kMostEscaped - 1) * counts.Escapes;
}

bool GoesInOnePass(std::string_view text, ByteScan scan) {
  return CommentsGoInOnePass(text) && !HasLoneReturn(text, scan);
}

void WriteInOnePass(std::string_view text, DocumentBuffer& document,
                    ByteScan scan) {
  // Handed out in pieces, the document needs a piece's room; a rule longer
  // than that grows the buffer as a string grows.
  if (document.Take != nullptr) {
    document.Text.reserve(document.PieceSize + kRoomStep + kMostRoomUnused);
  } else {
    document.Text.reserve(OnePassSizeBound(text, scan) + kMostRoomUnused);
  }
  PutText(document, kDocumentHeader);
  document.Tentative = true;
  document.Kept = document.Used;
  Pass p;
  p.Text = text;
  p.Document = &document;
  p.Scan = scan;
  std::size_t base = 0;
  std::uint64_t stops = text.empty() ? 0 : StopBits(text, 0, scan);
  for (;;) {
    if (stops == 0) {
      base += kWindow;
      if (base >= text.size()) break;
      stops = StopBits(text, base, scan);
      continue;
    }
    const std::size_t at =
        base + static_cast<std::size_t>(std::countr_zero(stops));
    stops &= stops - 1;
    if (at < p.SpanStart) continue;  // inside a comment already taken
    const std::size_t next = TakeStop(p, at);
    if (next > at + 1) {  // after a comment: look again from its end
      if (next >= text.size()) break;
      base = next;
      stops = StopBits(text, base, scan);
    }
  }
  // The lines of a rule without its closing brace are not kept, nor is the
  // selector text after the last rule.
  document.Used = document.Kept;
  document.Tentative = false;
  PutText(document, kDocumentFooter);
}

}  // namespace kelvogen::impl
