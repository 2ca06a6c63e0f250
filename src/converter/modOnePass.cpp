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
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "comments/modComments.h"
#include "modByteClass.h"
#include "modShortLines.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kelvogen::impl {

namespace {

constexpr std::size_t kWindow = 64;

bool IsStop(char c) {
  return c == '{' || c == '}' || c == RuleMarker || c == ';' || c == '/' ||
         c == '\r';
}

// The bytes the escaping copy looks at: markup characters, controls XML
// cannot carry, and the lead byte of U+FFFE and U+FFFF.
bool NeedsLook(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == '&' ||
         c == '<' || c == '>' || c == '"' || u == 0xEF;
}

// The bits of one window, bit k for its byte k.
struct Window {
  std::uint64_t Stops = 0;
  std::uint64_t Looks = 0;  // bytes that NeedsLook
};

// The classifiers write the window's bits in place, one word at a time, so
// that the pass's first read of each word comes straight from its store.
void WindowScalar(const char* data, Window& window) {
  std::uint64_t stops = 0;
  std::uint64_t looks = 0;
  for (std::size_t k = 0; k < kWindow; ++k) {
    stops |= static_cast<std::uint64_t>(IsStop(data[k])) << k;
    looks |= static_cast<std::uint64_t>(NeedsLook(data[k])) << k;
  }
  window.Stops = stops;
  window.Looks = looks;
}

#if defined(__SSE2__)
// The bytes of block from low to low + 2, as 0xFF bytes.
inline __m128i BytesFromTo(__m128i block, char low) {
  const __m128i above = _mm_sub_epi8(block, _mm_set1_epi8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(2)), above);
}

void WindowVector(const char* data, Window& window) {
  Window w;
  for (std::size_t k = 0; k < kWindow; k += 16) {
    const __m128i x = LoadBlock(data + k);
    // "{", the marker and "}" are 0x7B to 0x7D.
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(BytesFromTo(x, '{'), BytesEqual(x, ';')),
                     _mm_or_si128(BytesEqual(x, '/'), BytesEqual(x, '\r')));
    w.Stops |= static_cast<std::uint64_t>(ByteBits(stops)) << k;
    // Wider than NeedsLook, which only costs a look: every byte below 0x20
    // but tab and line feed, and every byte from 0x80 (as signed, below
    // 0x20 too). "<" and ">" differ in one bit, as do the quote and "&".
    const __m128i low =
        _mm_andnot_si128(_mm_or_si128(BytesEqual(x, '\t'), BytesEqual(x, '\n')),
                         _mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
    const __m128i markup = _mm_or_si128(
        _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(2)), _mm_set1_epi8('>')),
        _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(4)), _mm_set1_epi8('&')));
    w.Looks |= static_cast<std::uint64_t>(ByteBits(_mm_or_si128(low, markup)))
               << k;
  }
  window.Stops = w.Stops;
  window.Looks = w.Looks;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The classes of WindowVector's bits by the low and the high half of a byte
// (four bits each): a byte is in a class when both its halves' entries hold
// the class's bit. The low four bits are for stops, the high four for bytes
// to look at, each class a set of high halves by a set of low halves.
struct HalfTables {
  std::array<char, 16> Low{};
  std::array<char, 16> High{};
};

constexpr HalfTables kHalfTables = [] {
  HalfTables t;
  const auto put = [&t](int bit, auto highs, auto lows) {
    for (int h = 0; h < 16; ++h) {
      if (highs(h)) t.High[h] = static_cast<char>(t.High[h] | (1 << bit));
    }
    for (int l = 0; l < 16; ++l) {
      if (lows(l)) t.Low[l] = static_cast<char>(t.Low[l] | (1 << bit));
    }
  };
  // Stops: "{", the marker and "}" (0x7B to 0x7D), ";", "/" and "\r".
  put(
      0, [](int h) { return h == 7; },
      [](int l) { return l >= 0xB && l <= 0xD; });
  put(
      1, [](int h) { return h == 3; }, [](int l) { return l == 0xB; });
  put(
      2, [](int h) { return h == 2; }, [](int l) { return l == 0xF; });
  put(
      3, [](int h) { return h == 0; }, [](int l) { return l == 0xD; });
  // Looks: below 0x20 but tab and line feed, from 0x80, the quote and "&",
  // "<" and ">".
  put(
      4, [](int h) { return h == 0; },
      [](int l) { return l != 9 && l != 0xA; });
  put(
      5, [](int h) { return h == 1 || h >= 8; }, [](int) { return true; });
  put(
      6, [](int h) { return h == 2; }, [](int l) { return l == 2 || l == 6; });
  put(
      7, [](int h) { return h == 3; },
      [](int l) { return l == 0xC || l == 0xE; });
  return t;
}();

// WindowVector 32 bytes at a time, for processors with AVX2, each byte's
// class looked up by its halves; the same bits.
[[gnu::target("avx2")]] void WindowAvx2(const char* data, Window& window) {
  const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(
      reinterpret_cast<const __m128i*>(kHalfTables.Low.data())));
  const __m256i high = _mm256_broadcastsi128_si256(_mm_loadu_si128(
      reinterpret_cast<const __m128i*>(kHalfTables.High.data())));
  const __m256i half = _mm256_set1_epi8(0x0F);
  Window w;
  for (std::size_t k = 0; k < kWindow; k += 32) {
    const __m256i x =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + k));
    const __m256i classes = _mm256_and_si256(
        _mm256_shuffle_epi8(low, _mm256_and_si256(x, half)),
        _mm256_shuffle_epi8(high,
                            _mm256_and_si256(_mm256_srli_epi16(x, 4), half)));
    const __m256i none = _mm256_setzero_si256();
    const auto stops = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_and_si256(classes, half), none)));
    const auto looks = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_andnot_si256(half, classes), none)));
    w.Stops |= static_cast<std::uint64_t>(~stops) << k;
    w.Looks |= static_cast<std::uint64_t>(~looks) << k;
  }
  window.Stops = w.Stops;
  window.Looks = w.Looks;
}
#endif

using Classify = void (*)(const char* data, Window& window);

Classify ClassifierOf(ByteScan scan, WindowWidth width) {
  if (scan == ByteScan::Scalar) return WindowScalar;
#if defined(__x86_64__) && defined(__GNUC__)
  if (width == WindowWidth::Avx2) return WindowAvx2;
#endif
#if defined(__SSE2__)
  (void)width;
  return WindowVector;
#else
  (void)width;
  return WindowScalar;
#endif
}

// The end of the text, padded with plain bytes.
[[gnu::noinline]] void LastWindow(std::string_view text, std::size_t at,
                                  Classify classify, Window& window) {
  char last[kWindow] = {};
  std::memcpy(last, text.data() + at, text.size() - at);
  classify(last, window);
}

// The window of the 64 bytes from at (fewer at the end of text).
inline void WindowAt(std::string_view text, std::size_t at, Classify classify,
                     Window& window) {
  if (text.size() - at < kWindow) {
    LastWindow(text, at, classify, window);
  } else {
    classify(text.data() + at, window);
  }
}

bool AllSpaces(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// The longest piece at the end of the stylesheet that is gathered into a
// buffer with room for the vector loops' reads beyond it.
constexpr std::size_t kLongestGathered = 4096;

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
  Classify Classifier = WindowScalar;
  // The window being visited, and one past the last byte before it that
  // needs a look (or beyond: never less), 0 for none.
  std::size_t Base = 0;
  Window Bits;
  std::size_t LooksEnd = 0;
  bool InDeclarations = false;
  // Within a comment, whose closing "/" is at CloserFrom or after.
  bool InComment = false;
  std::size_t CloserFrom = 0;
  // Whether the rules that close are known (as for a document handed out in
  // pieces), by the position of the last marker outside comments: a rule
  // known to close is handed out as it is written, one known not to is not
  // written at all, and the lines of one that may not close are kept back.
  bool KnowsClosing = false;
  std::size_t LastMarker = 0;
  bool Writing = true;
  std::size_t SpanStart = 0;
  // The piece's spans: most pieces have one, held in First; a piece of
  // several has them all in Spans.
  std::size_t SpanCount = 0;
  Span First{0, 0};
  std::vector<Span> Spans;
  std::string Gathered;
};

// Moves the pass to the window at base.
void MoveTo(Pass& p, std::size_t base) {
  if (p.Bits.Looks != 0) {
    p.LooksEnd = p.Base + kWindow -
                 static_cast<std::size_t>(std::countl_zero(p.Bits.Looks));
  }
  p.Base = base;
  if (base < p.Text.size()) {
    WindowAt(p.Text, base, p.Classifier, p.Bits);
  } else {
    p.Bits = Window{};
  }
}

// Whether no byte in [begin, end) needs a look; end is at most one past the
// window.
bool Plain(const Pass& p, std::size_t begin, std::size_t end) {
  std::size_t looksEnd = p.LooksEnd;
  if (end > p.Base) {
    const std::size_t in = end - p.Base;
    const std::uint64_t below =
        in >= kWindow ? p.Bits.Looks
                      : p.Bits.Looks & ((std::uint64_t{1} << in) - 1);
    if (below != 0) {
      looksEnd =
          p.Base + kWindow - static_cast<std::size_t>(std::countl_zero(below));
    }
  }
  return looksEnd <= begin;
}

// EndSpan for a piece's second span or later.
[[gnu::noinline]] void AddSpan(Pass& p, std::size_t end) {
  if (p.SpanCount == 1) p.Spans.push_back(p.First);
  p.Spans.push_back({p.SpanStart, end});
  ++p.SpanCount;
}

inline void EndSpan(Pass& p, std::size_t end) {
  if (end <= p.SpanStart) return;
  if (p.SpanCount != 0) {
    AddSpan(p, end);
    return;
  }
  p.First = {p.SpanStart, end};
  p.SpanCount = 1;
}

void ClearSpans(Pass& p) {
  if (p.SpanCount > 1) p.Spans.clear();
  p.SpanCount = 0;
}

// The piece's text as the normalised stylesheet holds it, less the spaces
// at its ends that trimming drops anyway, followed by kSlack readable
// bytes; with dropSemicolon, less a last ";" (the one before a "}").
[[gnu::always_inline]] inline std::string_view PieceText(Pass& p,
                                                         bool dropSemicolon,
                                                         bool& plain,
                                                         ByteScan& scan) {
  plain = false;
  if (p.SpanCount == 0) return {};
  const std::vector<Span>& spans = p.Spans;
  // One span that is not all spaces, or none, is written where it lies.
  std::size_t chosen = spans.size();
  bool single = true;
  if (p.SpanCount > 1) {
    for (std::size_t i = 0; i < spans.size() && single; ++i) {
      const Span& s = spans[i];
      if (AllSpaces(p.Text.substr(s.Begin, s.End - s.Begin))) continue;
      single = chosen == spans.size();
      chosen = i;
    }
    if (chosen == spans.size()) chosen = 0;  // all spaces: any of them
  }
  if (single) {
    Span s = p.SpanCount == 1 ? p.First : spans[chosen];
    const std::size_t lastEnd =
        p.SpanCount == 1 ? p.First.End : spans.back().End;
    // A ";" so dropped ends the last span, which is then the one chosen.
    if (dropSemicolon && p.Text[lastEnd - 1] == ';') --s.End;
    // The vector loops read kSlack bytes beyond a text; a long one at the
    // end of the stylesheet is written byte by byte instead of gathered.
    if (s.End > s.Begin && (s.End + kSlack <= p.Text.size() ||
                            s.End - s.Begin > kLongestGathered)) {
      plain = Plain(p, s.Begin, s.End);
      if (s.End + kSlack > p.Text.size()) scan = ByteScan::Scalar;
      return p.Text.substr(s.Begin, s.End - s.Begin);
    }
  }
  std::string& gathered = p.Gathered;
  gathered.clear();
  if (p.SpanCount == 1) {
    gathered.append(p.Text.substr(p.First.Begin, p.First.End - p.First.Begin));
  }
  for (const Span& s : spans) {
    gathered.append(p.Text.substr(s.Begin, s.End - s.Begin));
  }
  if (dropSemicolon && gathered.back() == ';') gathered.pop_back();
  const std::size_t size = gathered.size();
  gathered.append(kSlack, ' ');
  return std::string_view(gathered).substr(0, size);
}

void EndDeclaration(Pass& p) {
  // A piece of no span (after a last ";", or between ";;") writes nothing.
  if (!p.Writing || p.SpanCount == 0) {
    ClearSpans(p);
    return;
  }
  bool plain = false;
  ByteScan scan = p.Scan;
  const std::string_view declaration = PieceText(p, false, plain, scan);
  if (scan == ByteScan::Vector && declaration.size() <= kLongestShortText) {
    PutShortPropertyLine(*p.Document, declaration, plain);
  } else {
    PutPropertyLine(*p.Document, declaration, scan, plain);
  }
  ClearSpans(p);
}

// A selector text of one selector line, followed by kSlack readable bytes.
constexpr char kOneBlankSelector[1 + kSlack + 1] = "                 ";

// PutSelectorLines, for a long selector text that the pass writes byte by
// byte (scan), since it ends within kSlack bytes of the stylesheet's end:
// the selectors before its last comma that the vector loops can read beyond
// are written with them, the rest byte by byte. Each part of a cut at a
// comma gives its selector lines, an empty head the one blank line it gives
// in the whole text.
void PutSelectorsNearTheEnd(Pass& p, std::string_view selectors, ByteScan scan,
                            bool plain) {
  DocumentBuffer& document = *p.Document;
  if (scan == ByteScan::Vector && selectors.size() <= kLongestShortText) {
    PutShortSelectorLines(document, selectors, plain);
    return;
  }
  const std::size_t start =
      static_cast<std::size_t>(selectors.data() - p.Text.data());
  if (scan == p.Scan || selectors.empty() || start + kSlack >= p.Text.size()) {
    PutSelectorLines(document, selectors, scan, plain);
    return;
  }
  const std::size_t comma =
      selectors.rfind(',', p.Text.size() - kSlack - start);
  if (comma == std::string_view::npos) {
    PutSelectorLines(document, selectors, scan, plain);
    return;
  }
  const std::string_view blank(kOneBlankSelector, 1);
  const std::string_view head = selectors.substr(0, comma);
  const std::string_view tail = selectors.substr(comma + 1);
  PutSelectorLines(document, head.empty() ? blank : head, p.Scan, plain);
  // The tail is never empty: the comma is at least kSlack bytes from the
  // end.
  PutSelectorLines(document, tail, scan, plain);
}

// A brace, or the rule marker, at position at ends the piece.
void EndPiece(Pass& p, std::size_t at, char brace) {
  DocumentBuffer& document = *p.Document;
  p.InDeclarations = !p.InDeclarations;
  if (!p.InDeclarations) {  // a declaration text ended: its rule closes
    EndDeclaration(p);
    if (p.Writing) PutText(document, kStyleEnd);
    document.Kept = document.Used;
    return;
  }
  const bool closes = p.KnowsClosing &&
                      p.LastMarker != std::string_view::npos &&
                      at < p.LastMarker;
  p.Writing = closes || !p.KnowsClosing;
  document.Tentative = !closes;
  if (!p.Writing) {
    ClearSpans(p);
    return;
  }
  PutText(document, kStyleStart);
  bool plain = false;
  ByteScan scan = p.Scan;
  const std::string_view selectors = PieceText(p, brace == '}', plain, scan);
  PutSelectorsNearTheEnd(p, selectors, scan, plain);
  ClearSpans(p);
}

// Takes the stop at at, outside a comment.
void TakeStop(Pass& p, std::size_t at) {
  const std::string_view text = p.Text;
  const char c = text[at];
  if (c == '/') {
    if (at + 1 == text.size() || text[at + 1] != '*') return;
    // The stops of the comment are passed over up to the "/" of its first
    // "*/"; an unclosed one runs to the end of the text.
    EndSpan(p, at);
    p.InComment = true;
    p.CloserFrom = at + 3;
    return;
  }
  if (c == '\r') {  // always before "\n" here
    EndSpan(p, at);
    p.SpanStart = at + 2;
    return;
  }
  if (c == ';') {
    if (!p.InDeclarations) return;
    EndSpan(p, at);
    EndDeclaration(p);
  } else {
    EndSpan(p, at);
    EndPiece(p, at, c);
  }
  p.SpanStart = at + 1;
}

bool LoneReturnScalar(std::string_view text, std::size_t from) {
  for (std::size_t i = text.find('\r', from); i != std::string_view::npos;
       i = text.find('\r', i + 1)) {
    if (i + 1 == text.size() || text[i + 1] != '\n') return true;
  }
  return false;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The blocks of HasLoneReturn 32 bytes at a time, for processors with AVX2;
// returns where the bytes it left begin, or npos for a lone "\r".
[[gnu::target("avx2")]] std::size_t LoneReturnAvx2(std::string_view text) {
  std::size_t i = 0;
  for (; i + 33 <= text.size(); i += 32) {
    const auto* at = reinterpret_cast<const __m256i*>(text.data() + i);
    const __m256i returns =
        _mm256_cmpeq_epi8(_mm256_loadu_si256(at), _mm256_set1_epi8('\r'));
    const __m256i feeds = _mm256_cmpeq_epi8(
        _mm256_loadu_si256(
            reinterpret_cast<const __m256i*>(text.data() + i + 1)),
        _mm256_set1_epi8('\n'));
    if (_mm256_testc_si256(feeds, returns) == 0) return std::string_view::npos;
  }
  return i;
}
#endif

// Whether some "\r" of text is not followed by "\n".
bool HasLoneReturn(std::string_view text, ByteScan scan, WindowWidth width) {
  std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (scan == ByteScan::Vector && width == WindowWidth::Avx2) {
    i = LoneReturnAvx2(text);
    if (i == std::string_view::npos) return true;
  }
#endif
  (void)width;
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

// What SurveyForOnePass counts: braces and markers (two to a rule), commas
// and semicolons (a line each at most), and bytes that may grow once
// escaped; and whether a "\r" not before "\n" was seen.
struct BoundCounts {
  std::size_t Braces = 0;
  std::size_t Separators = 0;
  std::size_t Escapes = 0;
  bool LoneReturn = false;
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
// pass 255, and looks for a lone "\r" in the same blocks (the block one byte
// on gives the byte after each), from from on; returns where the bytes it
// left begin.
std::size_t CountVector(std::string_view text, std::size_t from,
                        BoundCounts& counts) {
  std::size_t i = from;
  __m128i lone = _mm_setzero_si128();
  while (text.size() - i >= 17) {
    __m128i braces = _mm_setzero_si128();
    __m128i separators = _mm_setzero_si128();
    __m128i escapes = _mm_setzero_si128();
    for (int round = 0; round < 255 && text.size() - i >= 17; ++round) {
      const __m128i x = LoadBlock(text.data() + i);
      lone = _mm_or_si128(
          lone,
          _mm_andnot_si128(BytesEqual(LoadBlock(text.data() + i + 1), '\n'),
                           BytesEqual(x, '\r')));
      // "{", the marker and "}" are 0x7B to 0x7D.
      braces = _mm_sub_epi8(braces, BytesFromTo(x, '{'));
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
  counts.LoneReturn = counts.LoneReturn || ByteBits(lone) != 0;
  return i;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The bytes of x equal to c, as 0xFF bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Equal(__m256i x,
                                                                 char c) {
  return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c));
}

// Sums the byte counters of sums: each counter is at most 255.
[[gnu::target("avx2"), gnu::always_inline]] inline std::size_t SumBytesAvx2(
    __m256i sums) {
  const __m256i quarters = _mm256_sad_epu8(sums, _mm256_setzero_si256());
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(quarters),
                                       _mm256_extracti128_si256(quarters, 1));
  return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
         static_cast<std::size_t>(
             _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
}

// CountVector 32 bytes at a time, for processors with AVX2; the same counts.
[[gnu::target("avx2")]] std::size_t CountAvx2(std::string_view text,
                                              BoundCounts& counts) {
  std::size_t i = 0;
  __m256i lone = _mm256_setzero_si256();
  while (text.size() - i >= 33) {
    __m256i braces = _mm256_setzero_si256();
    __m256i separators = _mm256_setzero_si256();
    __m256i escapes = _mm256_setzero_si256();
    for (int round = 0; round < 255 && text.size() - i >= 33; ++round) {
      const auto* at = reinterpret_cast<const __m256i*>(text.data() + i);
      const __m256i x = _mm256_loadu_si256(at);
      const __m256i next = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(text.data() + i + 1));
      lone = _mm256_or_si256(
          lone, _mm256_andnot_si256(Equal(next, '\n'), Equal(x, '\r')));
      const __m256i above = _mm256_sub_epi8(x, _mm256_set1_epi8('{'));
      braces = _mm256_sub_epi8(
          braces, _mm256_cmpeq_epi8(_mm256_min_epu8(above, _mm256_set1_epi8(2)),
                                    above));
      separators = _mm256_sub_epi8(
          separators, _mm256_or_si256(Equal(x, ','), Equal(x, ';')));
      const __m256i markup =
          _mm256_or_si256(_mm256_or_si256(Equal(x, '&'), Equal(x, '<')),
                          _mm256_or_si256(Equal(x, '>'), Equal(x, '"')));
      const __m256i carried = _mm256_or_si256(
          _mm256_or_si256(Equal(x, '\t'), Equal(x, '\n')), Equal(x, '\r'));
      const __m256i control = _mm256_andnot_si256(
          carried, Equal(_mm256_max_epu8(x, _mm256_set1_epi8(0x1F)), 0x1F));
      escapes = _mm256_sub_epi8(escapes, _mm256_or_si256(markup, control));
      i += 32;
    }
    counts.Braces += SumBytesAvx2(braces);
    counts.Separators += SumBytesAvx2(separators);
    counts.Escapes += SumBytesAvx2(escapes);
  }
  counts.LoneReturn = _mm256_testz_si256(lone, lone) == 0;
  return i;
}
#endif

}  // namespace

OnePassSurvey SurveyForOnePass(std::string_view text, ByteScan scan,
                               WindowWidth width) {
  BoundCounts counts;
  std::size_t counted = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (scan == ByteScan::Vector && width == WindowWidth::Avx2) {
    counted = CountAvx2(text, counts);
  }
#endif
  (void)width;
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) counted = CountVector(text, counted, counts);
#else
  (void)scan;
#endif
  CountScalar(text.substr(counted), counts);
  counts.LoneReturn = counts.LoneReturn || LoneReturnScalar(text, counted);
  const std::size_t line = std::max(
      kSelectorStart.size() + kSelectorEnd.size(),
      kPropertyStart.size() + kPropertyValueStart.size() + kPropertyEnd.size());
  // A rule has a selector line and a property line more than its commas and
  // semicolons give; a text byte grows by at most five ("&quot;").
  const std::size_t rules = counts.Braces / 2;
  return {kDocumentHeader.size() + kDocumentFooter.size() +
              rules * (kStyleStart.size() + kStyleEnd.size() + 2 * line) +
              counts.Separators * line + text.size() +
              (kMostEscaped - 1) * counts.Escapes,
          counts.LoneReturn};
}

std::size_t OnePassSizeBound(std::string_view text, ByteScan scan) {
  return SurveyForOnePass(text, scan).SizeBound;
}

namespace {

bool IsMarker(char c) { return c == '{' || c == '}' || c == RuleMarker; }

// The last brace or rule marker of text in [from, end), or npos.
std::size_t LastMarkerIn(std::string_view text, std::size_t from,
                         std::size_t end) {
  for (std::size_t i = end; i > from; --i) {
    if (IsMarker(text[i - 1])) return i - 1;
  }
  return std::string_view::npos;
}

// The last brace or rule marker of text outside its comments (which
// CommentsGoInOnePass takes), or npos: a rule closes when one comes after
// the marker that opens it. Most texts end in a brace that lies in no
// comment, which a look at the comments before it shows; else each stretch
// between comments is searched, every byte once.
std::size_t LastMarker(std::string_view text) {
  const std::size_t candidate = LastMarkerIn(text, 0, text.size());
  if (candidate == std::string_view::npos) return candidate;
  // As the comments go in one pass, the last "/*" before the candidate opens
  // a comment, or lies in one left open: a look back at it tells, where it is
  // near. Else the comments are walked from the start.
  constexpr std::size_t kLookBack = 4096;
  const std::size_t back = candidate > kLookBack ? candidate - kLookBack : 0;
  const std::size_t near = text.substr(back, candidate - back).rfind("/*");
  if (near != std::string_view::npos) {
    const std::size_t close = text.find("*/", back + near + 2);
    if (close != std::string_view::npos && close + 2 <= candidate) {
      return candidate;
    }
  }
  bool inside = false;
  for (std::size_t open = text.find("/*");
       open != std::string_view::npos && open < candidate;) {
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos || candidate < close + 2) {
      inside = true;
      break;
    }
    open = text.find("/*", close + 2);
  }
  if (!inside) return candidate;
  std::size_t last = std::string_view::npos;
  std::size_t from = 0;
  for (std::size_t open = text.find("/*");;) {
    const std::size_t marker = LastMarkerIn(
        text, from, open == std::string_view::npos ? text.size() : open);
    if (marker != std::string_view::npos) last = marker;
    if (open == std::string_view::npos) return last;
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return last;
    from = close + 2;
    open = text.find("/*", from);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// CommentsGoInOnePass as a walk over the "/*" and "*/" of a text in order,
// so that a block loop can take them from its masks.
struct CommentWalk {
  // The "/*" of the comment the walk is in, or npos.
  std::size_t Open = std::string_view::npos;
  // Where a "/*" would share the "*" of the last "*/".
  std::size_t JoinedOpen = std::string_view::npos;
  // Whether a "/*" came inside the comment: harmless if the comment is left
  // open to the end of the text.
  bool OpenedInside = false;
};

// Takes the "/*" (open) or "*/" at at; false where the comments do not go
// in one pass: an opener inside a comment that closes, or one that a
// removal joins.
bool WalkComments(CommentWalk& walk, std::size_t at, bool open) {
  if (walk.Open == std::string_view::npos) {
    if (!open) return true;
    if (at == walk.JoinedOpen) return false;
    walk.Open = at;
    return true;
  }
  if (at < walk.Open + 2) return true;  // the "*/" of "/*/" closes nothing
  if (open) {
    walk.OpenedInside = true;
    return true;
  }
  if (walk.OpenedInside) return false;
  walk.Open = std::string_view::npos;
  walk.JoinedOpen = at + 1;
  return true;
}

// The 32 bytes GoesInOnePassAvx2 looks at, with the byte after them, and
// the "\r" among them not followed by "\n", and their "*" (every "/*" and
// "*/" has one, and most blocks none).
struct CheckBlock {
  __m256i Here;
  __m256i Next;
  __m256i Lone;
  __m256i StarsHere;
  __m256i StarsNext;
};

[[gnu::target("avx2"), gnu::always_inline]] inline CheckBlock CheckBlockAt(
    const char* at) {
  CheckBlock block{};
  block.Here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  block.Next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
  block.Lone = _mm256_andnot_si256(
      _mm256_cmpeq_epi8(block.Next, _mm256_set1_epi8('\n')),
      _mm256_cmpeq_epi8(block.Here, _mm256_set1_epi8('\r')));
  block.StarsHere = _mm256_cmpeq_epi8(block.Here, _mm256_set1_epi8('*'));
  block.StarsNext = _mm256_cmpeq_epi8(block.Next, _mm256_set1_epi8('*'));
  return block;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i CheckMarksOf(
    const CheckBlock& block) {
  return _mm256_or_si256(block.Lone,
                         _mm256_or_si256(block.StarsHere, block.StarsNext));
}

// Walks the "/*" and "*/" of the block at base; false where GoesInOnePass
// is.
[[gnu::target("avx2"), gnu::always_inline]] inline bool TakeCheckBlock(
    CommentWalk& walk, const CheckBlock& block, std::size_t base) {
  if (_mm256_testz_si256(block.Lone, block.Lone) == 0) return false;
  const __m256i opens = _mm256_and_si256(
      _mm256_cmpeq_epi8(block.Here, _mm256_set1_epi8('/')), block.StarsNext);
  const __m256i closes = _mm256_and_si256(
      block.StarsHere, _mm256_cmpeq_epi8(block.Next, _mm256_set1_epi8('/')));
  auto both = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_or_si256(opens, closes)));
  const auto openBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(opens));
  for (; both != 0; both &= both - 1) {
    const int bit = std::countr_zero(both);
    if (!WalkComments(walk, base + static_cast<std::size_t>(bit),
                      ((openBits >> bit) & 1U) != 0)) {
      return false;
    }
  }
  return true;
}

// GoesInOnePass with AVX2: the comments and the "\r" of each 32 bytes from
// the same two loads, 64 bytes to a test, the comments walked only where a
// block has a "*".
[[gnu::target("avx2")]] bool GoesInOnePassAvx2(std::string_view text) {
  CommentWalk walk;
  const char* data = text.data();
  std::size_t i = 0;
  for (; i + 65 <= text.size(); i += 64) {
    const CheckBlock first = CheckBlockAt(data + i);
    const CheckBlock second = CheckBlockAt(data + i + 32);
    const __m256i any =
        _mm256_or_si256(CheckMarksOf(first), CheckMarksOf(second));
    if (_mm256_testz_si256(any, any) != 0) continue;
    if (!TakeCheckBlock(walk, first, i) ||
        !TakeCheckBlock(walk, second, i + 32)) {
      return false;
    }
  }
  for (; i + 33 <= text.size(); i += 32) {
    const CheckBlock block = CheckBlockAt(data + i);
    if (!TakeCheckBlock(walk, block, i)) return false;
  }
  for (; i + 1 < text.size(); ++i) {
    const char c = text[i];
    const char after = text[i + 1];
    if (c == '\r' && after != '\n') return false;
    const bool open = c == '/' && after == '*';
    if ((open || (c == '*' && after == '/')) && !WalkComments(walk, i, open)) {
      return false;
    }
  }
  return text.empty() || text.back() != '\r';
}
#endif

}  // namespace

bool GoesInOnePass(std::string_view text, ByteScan scan, WindowWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (scan == ByteScan::Vector && width == WindowWidth::Avx2) {
    return GoesInOnePassAvx2(text);
  }
#endif
  return CommentsGoInOnePass(text) && !HasLoneReturn(text, scan, width);
}

bool MachineHas(WindowWidth width) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (width == WindowWidth::Avx2) return __builtin_cpu_supports("avx2") != 0;
#endif
#if defined(__SSE2__)
  return width == WindowWidth::Sse2;
#else
  (void)width;
  return false;
#endif
}

WindowWidth WidestWindow() {
  return MachineHas(WindowWidth::Avx2) ? WindowWidth::Avx2 : WindowWidth::Sse2;
}

void WriteInOnePass(std::string_view text, DocumentBuffer& document,
                    ByteScan scan, WindowWidth width) {
  // Handed out in pieces, the document needs a piece's room; a rule longer
  // than that grows the buffer.
  if (document.Take != nullptr) {
    ReserveRoom(document, document.PieceSize + kRoomStep + kMostRoomUnused);
  }
  PutText(document, kDocumentHeader);
  document.Tentative = true;
  document.Kept = document.Used;
  Pass p;
  p.Text = text;
  p.Document = &document;
  // Only handed-out pieces need to know which rules close: a whole
  // document takes back what it wrote of a rule that does not.
  if (document.Take != nullptr) {
    p.KnowsClosing = true;
    p.LastMarker = LastMarker(text);
  }
  p.Scan = scan;
  p.Classifier = ClassifierOf(scan, width);
  if (!text.empty()) WindowAt(text, 0, p.Classifier, p.Bits);
  for (;;) {
    std::uint64_t& stops = p.Bits.Stops;
    if (stops == 0) {
      if (p.Base + kWindow >= text.size()) break;
      MoveTo(p, p.Base + kWindow);
      continue;
    }
    const std::size_t at =
        p.Base + static_cast<std::size_t>(std::countr_zero(stops));
    stops &= stops - 1;
    if (!p.InComment) {
      TakeStop(p, at);
    } else if (text[at] == '/' && at >= p.CloserFrom && text[at - 1] == '*') {
      p.InComment = false;
      p.SpanStart = at + 1;
    }
  }
  // The lines of a rule without its closing brace are not kept, nor is the
  // selector text after the last rule.
  document.Used = document.Kept;
  document.Tentative = false;
  PutText(document, kDocumentFooter);
}

}  // namespace kelvogen::impl
