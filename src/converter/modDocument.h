// The writing of a kelvo document: its markup, the buffer it is written
// into (whole, or handed out a piece at a time), and the selector and
// property lines written from texts already cut out of the stylesheet.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "modByteClass.h"
#include "modMain.h"
#include "modMarking.h"

namespace kelvogen::impl {

inline constexpr std::string_view kDocumentHeader =
    "<?xml version=\"1.0\" ?>\r\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"kelvo_view.xsl\" ?>\r\n"
    "<!DOCTYPE kelvo SYSTEM \"kelvo.dtd\">\r\n"
    "<kelvo>\r\n"
    "\r\n";
inline constexpr std::string_view kDocumentFooter = "</kelvo>";
// The markup around each rule, selector and property; the document's size
// bound counts the same pieces.
inline constexpr std::string_view kStyleStart = "<style>\r\n";
inline constexpr std::string_view kStyleEnd = "</style>\r\n\r\n";
inline constexpr std::string_view kSelectorStart = "    <selector>";
inline constexpr std::string_view kSelectorEnd = "</selector>\r\n";
inline constexpr std::string_view kPropertyStart = "    <property name=\"";
inline constexpr std::string_view kPropertyValueStart = "\">";
inline constexpr std::string_view kPropertyEnd = "</property>\r\n";

// The longest a byte becomes once escaped: a quote is "&quot;".
inline constexpr std::size_t kMostEscaped = 6;
// What the vector loops may write or read beyond the end of their bytes.
inline constexpr std::size_t kSlack = 16;
// Texts up to this long are given room for their longest escape unseen.
inline constexpr std::size_t kShortText = 256;
// How much more room than it takes a line may ask for: the unseen escapes
// of its name and value, and the slack. The document reserves that beyond
// its bound, so that the last lines never make it grow.
inline constexpr std::size_t kMostRoomUnused =
    2 * (kMostEscaped - 1) * kShortText + kSlack;
// How much room is made at a time.
inline constexpr std::size_t kRoomStep = 64 << 10;

// The document as it is written: bytes up to Used are the document, the
// rest of the room, up to Size bytes from Data, is room for the next line.
// A whole document is written into Text, whose room is made a little at a
// time within the reserved capacity, so that making it (which fills it with
// zeros) touches memory that is written next anyway.
// With Take, the document is handed out a piece at a time instead: once
// PieceSize bytes are written they go to Take and the buffer starts again.
// The pieces are written into Pieces, whose room is never filled before
// it is written. With Tentative, only the bytes up to Kept are known to stay
// (the lines of a rule are written before its closing brace is seen), so
// only those are handed out.
// Frees the room of a document's pieces.
struct RoomRelease {
  void operator()(char* room) const { ::operator delete(room); }
};

struct DocumentBuffer {
  std::string Text;
  std::unique_ptr<char[], RoomRelease> Pieces;
  char* Data = nullptr;
  std::size_t Size = 0;
  std::size_t Used = 0;
  const DocumentPieceTaker* Take = nullptr;
  std::size_t PieceSize = 0;
  bool Tentative = false;
  std::size_t Kept = 0;
};

// Makes the document's room at least capacity bytes before it is written:
// the reserved capacity of Text, or all of the pieces' buffer at once.
void ReserveRoom(DocumentBuffer& document, std::size_t capacity);

// MakeRoom once the room made so far is used up: hands a full piece on, or
// makes more room.
char* MakeMoreRoom(DocumentBuffer& document, std::size_t room);

// Returns where the next line goes, with at least room bytes after it.
inline char* MakeRoom(DocumentBuffer& document, std::size_t room) {
  if (document.Size - document.Used < room) {
    return MakeMoreRoom(document, room);
  }
  return document.Data + document.Used;
}

inline void Finish(DocumentBuffer& document, const char* end) {
  document.Used = static_cast<std::size_t>(end - document.Data);
}

inline char* Put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty text may have no data at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Inline, so that the markup's length is known where it is copied.
inline void PutText(DocumentBuffer& document, std::string_view text) {
  Finish(document, Put(MakeRoom(document, text.size()), text));
}

#if defined(__SSE2__)
// Position of the first c in text, or npos; reads up to kSlack bytes beyond
// text. Faster than a library search on the short texts of rules.
inline std::size_t FindByteVector(std::string_view text, char c) {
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

// Position of the first c in text, or npos; with the vector scan, text is
// followed by kSlack readable bytes. Inline: the rule loops call it for
// every piece.
inline std::size_t FindByte(std::string_view text, char c, ByteScan scan) {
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

// Writes one selector line per comma-separated selector of selectorText
// (none for an empty text). Each text the line writers take is followed by
// kSlack readable bytes; plain says that it holds no byte that may need an
// escape (markup characters, controls, the lead byte of U+FFFE), so that it
// is copied without a look.
void PutSelectorLines(DocumentBuffer& document, std::string_view selectorText,
                      ByteScan scan, bool plain = false);

// Writes the property line of one declaration (none for a blank one).
void PutPropertyLine(DocumentBuffer& document, std::string_view declaration,
                     ByteScan scan, bool plain = false);

// Writes one property line per semicolon-separated declaration.
void PutPropertyLines(DocumentBuffer& document,
                      std::string_view declarationText, ByteScan scan);

}  // namespace kelvogen::impl
