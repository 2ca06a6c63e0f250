// Comment removal, the normalisation after it and the marking of braces as
// one pass, where one left-to-right pass removes the comments. Each step
// then is a one-pass change that never makes its text longer, so they run
// as a chain of small filters over the bytes, each holding back at most one
// byte ("\r" until it is known whether a "\n" follows it, ";" until it is
// known whether a "}" drops it), and the result is written over the text as
// it is read: the write position never passes the read position. Runs of
// bytes that no step changes are found and moved in bulk. The same pass
// counts what the document will hold.
#include "modMarking.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "comments/modComments.h"
#include "modByteClass.h"
#include "modText.h"

namespace kelvogen::impl {

namespace {

enum ByteClass : std::uint8_t {
  kPlain,
  kStop,     // a byte some step may change: "\r", ";", "/", a brace, the marker
  kComma,    // starts another selector line in a selector text
  kQuote,    // escaped in a property name
  kEscaped,  // escaped everywhere: "&", "<", ">" and controls XML cannot carry
};

constexpr std::array<ByteClass, 256> kByteClass = [] {
  std::array<ByteClass, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kEscaped;
  classes['\t'] = classes['\n'] = kPlain;
  classes['\r'] = classes[';'] = classes['/'] = kStop;
  classes['{'] = classes['}'] = kStop;
  classes[RuleMarker] = kStop;
  classes[','] = kComma;
  classes['"'] = kQuote;
  classes['&'] = classes['<'] = classes['>'] = kEscaped;
  return classes;
}();

// The most an escaped byte grows: "&" becomes "&amp;"; and a quote in a
// property name, which becomes "&quot;".
constexpr std::size_t kEscapedGrowth = 4;
constexpr std::size_t kQuoteGrowth = 5;

// Counts of the piece being read, the text between two markers.
struct PieceCounts {
  std::size_t Bytes = 0;
  std::size_t Commas = 0;
  std::size_t Quotes = 0;
  std::size_t Escaped = 0;
  std::size_t Declarations = 0;  // ended and not blank
};

// What one piece adds to the document: selector lines for a selector
// text, property lines for a declaration text, and its text bytes.
struct PieceTotal {
  std::size_t Lines = 0;
  std::size_t TextBytes = 0;
};

// Takes the counts of a piece ended back out of counts.
void Subtract(DocumentCounts& counts, const PieceTotal& piece,
              bool declarations) {
  (declarations ? counts.PropertyLines : counts.SelectorLines) -= piece.Lines;
  counts.TextBytes -= piece.TextBytes;
}

struct Marking {
  char* Data = nullptr;
  std::size_t Written = 0;
  bool HeldPairStart = false;   // a "\r" that the next byte may pair with
  bool HeldReturn = false;      // a "\r" that a later "\n" may join with
  bool HeldSemicolon = false;   // a ";" that a following "}" drops
  bool InDeclarations = false;  // odd pieces are declaration texts
  std::size_t Pieces = 0;       // pieces ended so far
  std::size_t PieceStart = 0;
  std::size_t DeclarationStart = 0;
  PieceCounts Piece;
  DocumentCounts Total;   // of the pieces ended so far
  PieceTotal Last;        // of the last piece ended
  PieceTotal BeforeLast;  // of the one before it
};

void Count(PieceCounts& piece, ByteClass c) {
  ++piece.Bytes;
  piece.Commas += c == kComma;
  piece.Quotes += c == kQuote;
  piece.Escaped += c == kEscaped;
}

// A declaration gives a property line unless it is blank.
void EndDeclaration(Marking& m, std::size_t end) {
  const std::string_view declaration(m.Data + m.DeclarationStart,
                                     end - m.DeclarationStart);
  m.Piece.Declarations += !IsBlank(declaration);
}

void EndPiece(Marking& m) {
  PieceTotal piece;
  const PieceCounts& p = m.Piece;
  if (m.InDeclarations) {
    EndDeclaration(m, m.Written);
    piece.Lines = p.Declarations;
    piece.TextBytes =
        p.Bytes + kEscapedGrowth * p.Escaped + kQuoteGrowth * p.Quotes;
    m.Total.PropertyLines += piece.Lines;
  } else {
    // An empty selector text gives no line, else one per comma and one more.
    piece.Lines = m.Written > m.PieceStart ? p.Commas + 1 : 0;
    piece.TextBytes = p.Bytes + kEscapedGrowth * p.Escaped;
    m.Total.SelectorLines += piece.Lines;
  }
  m.Total.TextBytes += piece.TextBytes;
  m.BeforeLast = std::exchange(m.Last, piece);
  ++m.Pieces;
  m.InDeclarations = !m.InDeclarations;
  m.Piece = PieceCounts{};
}

// Writes one byte of the finished text.
void Emit(Marking& m, char c) {
  if (c == '{' || c == '}' || c == RuleMarker) {
    EndPiece(m);
    m.Data[m.Written++] = RuleMarker;
    m.PieceStart = m.DeclarationStart = m.Written;
    return;
  }
  m.Data[m.Written++] = c;
  if (c == ';' && m.InDeclarations) {
    EndDeclaration(m, m.Written - 1);
    m.DeclarationStart = m.Written;
    return;
  }
  Count(m.Piece, kByteClass[static_cast<unsigned char>(c)]);
}

// ";}" becomes "}".
void DropSemicolonBeforeBrace(Marking& m, char c) {
  if (m.HeldSemicolon) {
    m.HeldSemicolon = false;
    if (c == '}') return Emit(m, c);
    Emit(m, ';');
  }
  if (c == ';') {
    m.HeldSemicolon = true;
  } else {
    Emit(m, c);
  }
}

// A "\r\n" that removing the pairs brought together becomes "; ". One pass
// is enough: "; " cannot form a new pair.
void JoinedPairToSemicolon(Marking& m, char c) {
  if (m.HeldReturn) {
    m.HeldReturn = false;
    if (c == '\n') {
      DropSemicolonBeforeBrace(m, ';');
      DropSemicolonBeforeBrace(m, ' ');
      return;
    }
    DropSemicolonBeforeBrace(m, '\r');
  }
  if (c == '\r') {
    m.HeldReturn = true;
  } else {
    DropSemicolonBeforeBrace(m, c);
  }
}

// Every "\r\n" goes, in one pass.
void RemovePair(Marking& m, char c) {
  if (m.HeldPairStart) {
    m.HeldPairStart = false;
    if (c == '\n') return;
    JoinedPairToSemicolon(m, '\r');
  }
  if (c == '\r') {
    m.HeldPairStart = true;
  } else {
    JoinedPairToSemicolon(m, c);
  }
}

// Moves the bytes from read up to the next byte of class kStop, which no
// step changes while nothing is held, and counts them. Returns where it
// stopped.
std::size_t MoveRunScalar(Marking& m, std::size_t read, std::size_t end) {
  for (; read < end; ++read) {
    const char c = m.Data[read];
    const ByteClass byteClass = kByteClass[static_cast<unsigned char>(c)];
    if (byteClass == kStop) break;
    m.Data[m.Written++] = c;
    Count(m.Piece, byteClass);
  }
  return read;
}

#if defined(__SSE2__)
// Takes the stop at read where that needs no byte held, as the steps would
// take it: a "\r\n", a comment, a "/" that opens none, and a ";" before a
// byte that is known once the "\r\n" after it are gone. Returns the read
// position after what it took, or read when the byte loop must take it.
std::size_t TakeStop(Marking& m, std::size_t read, std::size_t end) {
  const char c = m.Data[read];
  const bool last = read + 1 == end;
  if (c == '\r') return !last && m.Data[read + 1] == '\n' ? read + 2 : read;
  if (c == '/') {
    if (last || m.Data[read + 1] != '*') {
      Emit(m, c);
      return read + 1;
    }
    // An unclosed comment runs to the end of the text.
    const std::size_t close =
        std::string_view(m.Data, end).find("*/", read + 2);
    return close == std::string_view::npos ? end : close + 2;
  }
  if (c != ';') return read;
  std::size_t after = read + 1;
  while (end - after >= 2 && m.Data[after] == '\r' &&
         m.Data[after + 1] == '\n') {
    after += 2;
  }
  if (after == end) return read;
  const char next = m.Data[after];
  if (next == '}') return after;  // ";}" becomes "}"
  // Before a comment or a lone "\r", which a comment's removal may pair
  // with a "\n", what follows is not known yet.
  if (next == '\r' || next == '/') return read;
  Emit(m, c);
  return after;
}

// The bits set in mask. These bytes are rare, so clearing one bit at a time
// is cheaper than a population count without its own instruction.
std::size_t BitsSet(unsigned mask) {
  std::size_t bits = 0;
  for (; mask != 0; mask &= mask - 1) ++bits;
  return bits;
}

// Counts the bytes of a block in bits [from, to) as the piece's own.
void CountBlock(PieceCounts& piece, unsigned commas, unsigned quotes,
                unsigned escaped, unsigned from, unsigned to) {
  const unsigned taken = ((1u << to) - 1) & ~((1u << from) - 1);
  piece.Bytes += to - from;
  piece.Commas += BitsSet(commas & taken);
  piece.Quotes += BitsSet(quotes & taken);
  piece.Escaped += BitsSet(escaped & taken);
}

std::size_t MoveRunVector(Marking& m, std::size_t read, std::size_t end) {
  while (end - read >= 16) {
    const __m128i x = LoadBlock(m.Data + read);
    const unsigned braceBits = ByteBits(
        _mm_or_si128(_mm_or_si128(BytesEqual(x, '{'), BytesEqual(x, '}')),
                     BytesEqual(x, RuleMarker)));
    const unsigned semicolons = ByteBits(BytesEqual(x, ';'));
    const unsigned stops =
        braceBits | semicolons |
        ByteBits(_mm_or_si128(BytesEqual(x, '\r'), BytesEqual(x, '/')));
    const unsigned escaped = ByteBits(
        _mm_or_si128(_mm_or_si128(XmlControlBytes(x), BytesEqual(x, '&')),
                     _mm_or_si128(BytesEqual(x, '<'), BytesEqual(x, '>'))));
    const unsigned commas = ByteBits(BytesEqual(x, ','));
    const unsigned quotes = ByteBits(BytesEqual(x, '"'));
    const std::size_t behind = read - m.Written;
    if (stops == 0) {  // the commonest block of a long text
      if (behind != 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m.Data + m.Written), x);
      }
      CountBlock(m.Piece, commas, quotes, escaped, 0, 16);
      m.Written += 16;
      read += 16;
      continue;
    }
    // A brace, and a ";" before a byte of the block that is no stop, are
    // written in place without holding a byte, so they keep the distance
    // between the read and write positions: the block moves as one up to
    // its first other stop, and tiny rules cost no call per brace.
    const unsigned kept = braceBits | (semicolons & ~(stops >> 1) & 0x7FFFu);
    const unsigned others = stops & ~kept;
    const unsigned length =
        others ? static_cast<unsigned>(std::countr_zero(others)) : 16;
    // Storing all sixteen bytes overwrites only bytes already read, or
    // bytes beyond the run that later output overwrites, unless the write
    // position is less than sixteen behind and the run stops inside.
    if (behind != 0) {
      if (others == 0 || behind >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(m.Data + m.Written), x);
      } else {
        std::memmove(m.Data + m.Written, m.Data + read, length);
      }
    }
    const std::size_t blockStart = m.Written;
    unsigned from = 0;
    for (unsigned at = kept & ((1u << length) - 1); at != 0; at &= at - 1) {
      const unsigned stop = static_cast<unsigned>(std::countr_zero(at));
      CountBlock(m.Piece, commas, quotes, escaped, from, stop);
      from = stop + 1;
      m.Written = blockStart + stop;
      if (braceBits & (1u << stop)) {
        EndPiece(m);
        m.Data[m.Written++] = RuleMarker;
        m.PieceStart = m.DeclarationStart = m.Written;
        continue;
      }
      ++m.Written;
      if (m.InDeclarations) {
        EndDeclaration(m, m.Written - 1);
        m.DeclarationStart = m.Written;
      } else {
        ++m.Piece.Bytes;
      }
    }
    CountBlock(m.Piece, commas, quotes, escaped, from, length);
    m.Written = blockStart + length;
    read += length;
    if (others) return read;
  }
  return MoveRunScalar(m, read, end);
}
#endif

std::size_t MoveRun(Marking& m, std::size_t read, std::size_t end,
                    ByteScan scan) {
#if defined(__SSE2__)
  if (scan == ByteScan::Vector) {
    for (;;) {
      read = MoveRunVector(m, read, end);
      if (read == end) return read;
      const std::size_t taken = TakeStop(m, read, end);
      if (taken == read) return read;
      read = taken;
    }
  }
#else
  (void)scan;
#endif
  return MoveRunScalar(m, read, end);
}

}  // namespace

bool CommentsGoInOnePass(std::string_view text) {
  // Then every opener starts a comment of its own, removing a comment joins
  // no new opener (the character after one is never "*"), and a "*/" that a
  // removal joins comes after every comment before it has closed.
  for (std::size_t open = text.find("/*"); open != std::string_view::npos;) {
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return true;
    const std::size_t next = text.find("/*", open + 2);
    if (next <= close + 1) return false;
    open = next;
  }
  return true;
}

MarkedStylesheet MarkStylesheet(std::string text, ByteScan scan) {
  if (!CommentsGoInOnePass(text)) {
    text = kelvogen::impl::StripCommentsRepeatedly(std::move(text));
  }
  Marking m;
  m.Data = text.data();
  const std::size_t end = text.size();
  std::size_t read = 0;
  while (read < end) {
    if (!m.HeldPairStart && !m.HeldReturn && !m.HeldSemicolon) {
      read = MoveRun(m, read, end, scan);
      if (read == end) break;
      // The commonest stops, taken without holding a byte: a "\r\n", a
      // brace, and a ";" before a byte that no step changes.
      const char c = m.Data[read];
      const char next = read + 1 < end ? m.Data[read + 1] : '\0';
      if (c == '\r' && next == '\n') {
        read += 2;
        continue;
      }
      if (c == '{' || c == '}' || c == RuleMarker ||
          (c == ';' && read + 1 < end &&
           kByteClass[static_cast<unsigned char>(next)] != kStop)) {
        Emit(m, c);
        ++read;
        continue;
      }
    }
    const char c = m.Data[read];
    if (c == '/' && read + 1 < end && m.Data[read + 1] == '*') {
      // An unclosed comment runs to the end of the text.
      const std::size_t close =
          std::string_view(m.Data, end).find("*/", read + 2);
      read = close == std::string_view::npos ? end : close + 2;
      continue;
    }
    ++read;
    RemovePair(m, c);
  }
  if (m.HeldPairStart) {
    m.HeldPairStart = false;
    JoinedPairToSemicolon(m, '\r');
  }
  if (m.HeldReturn) {
    m.HeldReturn = false;
    DropSemicolonBeforeBrace(m, '\r');
  }
  if (m.HeldSemicolon) {
    m.HeldSemicolon = false;
    Emit(m, ';');
  }
  text.resize(m.Written);

  // A non-empty text of k pieces makes (k - 1) / 2 rules; the one or two
  // pieces after the last of them are not written.
  if (m.Written > 0) EndPiece(m);
  DocumentCounts counts = m.Total;
  if (m.Pieces > 0) {
    const std::size_t rules = (m.Pieces - 1) / 2;
    // The last piece ended is a declaration text when the pieces end on
    // one, which leaves the next one a selector text.
    Subtract(counts, m.Last, !m.InDeclarations);
    if (m.Pieces - 2 * rules == 2) {
      Subtract(counts, m.BeforeLast, m.InDeclarations);
    }
    counts.Rules = rules;
  }
  return {std::move(text), counts};
}

}  // namespace kelvogen::impl
