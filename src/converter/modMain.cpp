// The stylesheet converter: cut the text into rules at the braces, and
// write each rule as a style element of the kelvo document; in one pass over
// the text where that pass applies, else after normalising and marking it.
#include "modMain.h"

#include <algorithm>
#include <utility>

#include "comments/modComments.h"
#include "modDocument.h"
#include "modMarking.h"
#include "modMiscText.h"
#include "modOnePass.h"
#include "modText.h"

namespace kelvogen::impl {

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

// Writes the document for text into document, whose Text is empty, by the
// marking pass.
void BuildMarkedDocument(std::string text, DocumentBuffer& document,
                         ByteScan scan) {
  // The stylesheet's own buffer becomes the marked text, so that no copy of
  // it is held beside the document.
  MarkedStylesheet marked = MarkStylesheet(std::move(text), scan);
  const std::size_t markedSize = marked.Text.size();
  marked.Text.append(kSlack, ' ');  // read by the vector loops, never written
  const std::string_view markedText =
      std::string_view(marked.Text).substr(0, markedSize);

  // Handed out in pieces, the document needs a piece's room at most.
  const std::size_t bound = DocumentSizeBound(marked.Counts);
  ReserveRoom(document,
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

// The one pass where it applies, else the marking pass on the text or, for
// a text the caller keeps (kept is not null), on a copy of it.
void BuildDocument(std::string_view text, std::string* owned,
                   DocumentBuffer& document, ByteScan scan) {
  bool onePass = false;
  if (document.Take == nullptr) {
    // The bound and the lone "\r" come from one reading of the text.
    const OnePassSurvey survey = SurveyForOnePass(text, scan);
    onePass = !survey.LoneReturn &&
              survey.SizeBound <=
                  kMostOnePassReserve * text.size() + kMostRoomUnused &&
              CommentsGoInOnePass(text);
    if (onePass) ReserveRoom(document, survey.SizeBound + kMostRoomUnused);
  } else {
    onePass = GoesInOnePass(text, scan);
  }
  if (onePass) {
    WriteInOnePass(text, document, scan);
  } else if (owned != nullptr) {
    BuildMarkedDocument(std::move(*owned), document, scan);
  } else {
    BuildMarkedDocument(std::string(text), document, scan);
  }
}

std::string WholeDocument(std::string_view text, std::string* owned,
                          ByteScan scan) {
  DocumentBuffer document;
  BuildDocument(text, owned, document, scan);
  document.Text.resize(document.Used);
  return std::move(document.Text);
}

void DocumentInPieces(std::string_view text, std::string* owned,
                      const DocumentPieceTaker& take, std::size_t pieceSize,
                      ByteScan scan) {
  DocumentBuffer document;
  document.Take = &take;
  document.PieceSize = pieceSize;
  BuildDocument(text, owned, document, scan);
  if (document.Used > 0) take(std::string_view(document.Data, document.Used));
}

}  // namespace

std::string ConvertStylesheet(std::string text, ByteScan scan) {
  const std::string_view view = text;
  return WholeDocument(view, &text, scan);
}

std::string ConvertReadOnlyStylesheet(std::string_view text, ByteScan scan) {
  return WholeDocument(text, nullptr, scan);
}

std::string ConvertStylesheetByMarking(std::string text, ByteScan scan) {
  DocumentBuffer document;
  BuildMarkedDocument(std::move(text), document, scan);
  document.Text.resize(document.Used);
  return std::move(document.Text);
}

void ConvertStylesheetInPieces(std::string text, const DocumentPieceTaker& take,
                               std::size_t pieceSize, ByteScan scan) {
  const std::string_view view = text;
  DocumentInPieces(view, &text, take, pieceSize, scan);
}

void ConvertReadOnlyStylesheetInPieces(std::string_view text,
                                       const DocumentPieceTaker& take,
                                       std::size_t pieceSize, ByteScan scan) {
  DocumentInPieces(text, nullptr, take, pieceSize, scan);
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
