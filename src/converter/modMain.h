// The stylesheet converter and the naming of its document: a CSS text in,
// the text of a kelvo document out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "modMarking.h"

namespace kelvogen::impl {

// One rule of the stylesheet: the untrimmed text before its "{" (back to the
// end of the previous rule) and the untrimmed text between its braces.
struct StyleRule {
  std::string_view SelectorText;
  std::string_view DeclarationText;
};

// Returns the whole document for a stylesheet text, ending in "</kelvo>";
// the writer adds the final line break. text is UTF-8. scan only chooses how
// bytes are looked at; the document is the same.
std::string ConvertStylesheet(std::string text,
                              ByteScan scan = ByteScan::Vector);

// ConvertStylesheet for a text the caller keeps: read where it lies when
// the one pass takes it, else converted from a copy.
std::string ConvertReadOnlyStylesheet(std::string_view text,
                                      ByteScan scan = ByteScan::Vector);

// ConvertStylesheet always by the marking pass, the way for the texts the
// one pass does not take; the tests and the fuzzer hold the two to each
// other.
std::string ConvertStylesheetByMarking(std::string text,
                                       ByteScan scan = ByteScan::Vector);

// Takes the pieces of a document in order.
using DocumentPieceTaker = std::function<void(std::string_view piece)>;

// The piece size for writing a document as it is built: big enough that
// each piece is one cheap write, small enough to stay in the caches.
inline constexpr std::size_t kDocumentPieceSize = std::size_t{4} << 20;

// The library's pieces, a quarter of the program's: the calls to a caller's
// sink still cost nothing measurable at this size, and the piece being made
// is held beside whatever the caller holds.
inline constexpr std::size_t kLibraryPieceSize = std::size_t{1} << 20;

// Hands take the document ConvertStylesheet returns for text, in order, in
// pieces of about pieceSize bytes (a piece holds whole lines, so one may be
// longer), so that it can be written out as it is built and never be held
// whole. An exception from take ends the conversion and goes on.
void ConvertStylesheetInPieces(std::string text, const DocumentPieceTaker& take,
                               std::size_t pieceSize = kDocumentPieceSize,
                               ByteScan scan = ByteScan::Vector);

// ConvertStylesheetInPieces for a text the caller keeps, as
// ConvertReadOnlyStylesheet.
void ConvertReadOnlyStylesheetInPieces(
    std::string_view text, const DocumentPieceTaker& take,
    std::size_t pieceSize = kDocumentPieceSize,
    ByteScan scan = ByteScan::Vector);

// Returns the most bytes the document of a marked text with these counts can
// take; ConvertStylesheet reserves that and a little more.
std::size_t DocumentSizeBound(const DocumentCounts& counts);

// The normalisation and the marking one step at a time. ConvertStylesheet
// does their work in one pass over the text as it lies (modOnePass.h) or in
// the marking pass (MarkStylesheet); the tests and the fuzzer hold both to
// these.

// Returns text without comments and "\r\n" line breaks, and without a ";"
// directly before a "}".
std::string NormalizeStylesheet(std::string_view text);

// Returns text without its comments. A comment runs from "/*" to the first
// "*/" after it; an unclosed one runs to the end of the text.
std::string StripComments(std::string_view text);

// Returns text with every "{" and "}" replaced by marker.
std::string MarkBraces(std::string text, char marker);

// Returns one selector line, ended by "\r\n", per comma-separated selector.
std::string SelectorsToXml(std::string_view selectorText);

// Returns one property line, ended by "\r\n", per semicolon-separated
// declaration; a blank declaration gives none.
std::string DeclarationsToXml(std::string_view declarationText);

// Returns the path of the document for the stylesheet at inputPath: the
// folder part (through the last of folderSeparators) as given, the file name
// lower-cased with each ".css" in any case made ".xml", or with ".xml" added
// when it has none.
std::string OutputPath(std::string_view inputPath,
                       std::string_view folderSeparators);

}  // namespace kelvogen::impl
