// The stylesheet converter: normalise the text, cut it into rules at the
// braces, and write each rule as a style element of the kelvo document.
#include "modMain.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <utility>

#include "modComments.h"
#include "modMisc.h"
#include "modText.h"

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

// Appends text as XML character data, or as an attribute value in double
// quotes. Only what would break the document is replaced: markup characters,
// and characters XML 1.0 cannot carry (which become U+FFFD). Runs of plain
// characters are appended whole.
void AppendXmlText(std::string& out, std::string_view text, bool attribute) {
  std::size_t plain = 0;  // start of the run not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kXmlAttention[c]) continue;
    std::string_view replacement;
    std::size_t length = 1;
    if (c == '&') {
      replacement = "&amp;";
    } else if (c == '<') {
      replacement = "&lt;";
    } else if (c == '>') {
      if (i < 2 || text[i - 1] != ']' || text[i - 2] != ']') continue;
      replacement = "&gt;";
    } else if (c == '"') {
      if (!attribute) continue;
      replacement = "&quot;";
    } else if (c == 0xEF) {
      if (text.substr(i + 1, 1) != "\xBF" || i + 2 >= text.size() ||
          (text[i + 2] != '\xBE' && text[i + 2] != '\xBF')) {
        continue;
      }
      replacement = kReplacementCharacter;  // U+FFFE and U+FFFF
      length = 3;
    } else {
      replacement = kReplacementCharacter;
    }
    out.append(text, plain, i - plain);
    out += replacement;
    plain = i + length;
    i = plain - 1;
  }
  out.append(text, plain);
}

void AppendSelectorLines(std::string& out, std::string_view selectorText) {
  ForEachPiece(selectorText, ',', [&out](std::string_view selector) {
    out += kSelectorStart;
    AppendXmlText(out, TrimSpaces(selector), false);
    out += kSelectorEnd;
  });
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

void AppendPropertyLine(std::string& out, std::string_view declaration) {
  // The pieces of the declaration at ":": the name is the first, the value
  // the second; a value holding a colon is cut off there.
  const std::size_t colon = declaration.find(':');
  std::string_view name, value;
  if (colon != std::string_view::npos) {
    name = TrimSpaces(declaration.substr(0, colon));
    const std::string_view rest = declaration.substr(colon + 1);
    value = TrimSpaces(rest.substr(0, rest.find(':')));
  } else if (IsBlank(declaration)) {
    return;  // the gap after a last ";" or between ";;"
  } else {
    name = TrimSpaces(declaration);  // kept, so no stylesheet text is lost
  }
  out += kPropertyStart;
  AppendXmlText(out, name, true);
  out += kPropertyValueStart;
  AppendXmlText(out, value, false);
  out += kPropertyEnd;
}

void AppendPropertyLines(std::string& out, std::string_view declarationText) {
  ForEachPiece(declarationText, ';', [&out](std::string_view declaration) {
    AppendPropertyLine(out, declaration);
  });
}

// The most that escaping makes one character of a marked text longer.
constexpr std::array<std::uint8_t, 256> kEscapeGrowth = [] {
  std::array<std::uint8_t, 256> growth{};
  for (int c = 0; c < 0x20; ++c) growth[c] = 2;  // becomes U+FFFD
  growth['&'] = 4;
  growth['"'] = 5;
  growth['<'] = growth['>'] = 3;
  return growth;
}();

// An upper bound on the size of the document for a marked text, so that the
// document is built in one buffer. It follows the pieces as the writer does:
// a selector piece gives a line per selector, a declaration piece a line per
// declaration that is not blank, and the bytes of a blank declaration are
// not counted, since they never reach the document. So the bound exceeds
// the document by at most a few times the text's own size (trimmed blanks,
// text after a second colon, escaping that is not needed), however many
// empty declarations the text holds. Pages of the bound that are never
// written are never touched.
std::size_t DocumentSizeBound(std::string_view marked) {
  constexpr std::size_t kSelectorLine =
      kSelectorStart.size() + kSelectorEnd.size();
  constexpr std::size_t kPropertyLine =
      kPropertyStart.size() + kPropertyValueStart.size() + kPropertyEnd.size();
  constexpr std::size_t kRuleMarkup =
      kStyleStart.size() + kStyleEnd.size() + kSelectorLine;
  std::size_t size = kDocumentHeader.size() + kDocumentFooter.size();
  bool inDeclarations = false;  // the pieces alternate, selectors first
  std::size_t declaration = 0;  // bound for the declaration not yet ended
  bool solid = false;           // whether that declaration is not blank
  for (const char c : marked) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == RuleMarker || (inDeclarations && c == ';')) {
      if (solid) size += declaration + kPropertyLine;
      declaration = 0;
      solid = false;
      if (c == RuleMarker) {
        size += inDeclarations ? kRuleMarkup : 0;
        inDeclarations = !inDeclarations;
      }
    } else if (inDeclarations) {
      declaration += 1 + kEscapeGrowth[byte];
      solid = solid || !IsBlank(std::string_view(&c, 1));
    } else {
      size += 1 + kEscapeGrowth[byte] + (c == ',' ? kSelectorLine : 0);
    }
  }
  if (solid) size += declaration + kPropertyLine;
  return size;
}

}  // namespace

std::string StripComments(std::string_view text) {
  // One left-to-right pass gives the same text as the removal loop as long
  // as no "/*" starts inside a comment or right after one ("*/*"): then every
  // opener starts a comment of its own, removing a comment joins no new
  // opener (the character after one is never "*"), and a "*/" that a removal
  // joins comes after every comment before it has closed. Otherwise the
  // removal loop itself runs.
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  std::size_t open = text.find("/*");
  while (open != std::string_view::npos) {
    result.append(text.substr(done, open - done));
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return result;
    const std::size_t next = text.find("/*", open + 2);
    if (next <= close + 1) return StripCommentsRepeatedly(text);
    done = close + 2;
    open = next;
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
  std::string lines;
  AppendSelectorLines(lines, selectorText);
  return lines;
}

std::string DeclarationsToXml(std::string_view declarationText) {
  std::string lines;
  AppendPropertyLines(lines, declarationText);
  return lines;
}

std::string ConvertStylesheet(std::string_view text) {
  const std::string marked = MarkBraces(NormalizeStylesheet(text), RuleMarker);

  std::string document;
  const std::size_t bound = DocumentSizeBound(marked);
  document.reserve(bound);
  document += kDocumentHeader;
  // The pieces of SplitText pair up as selector text and declaration text.
  // A rule is complete only when a piece follows it, so the one or two
  // pieces after the last complete rule are dropped. Each rule is written as
  // soon as it is known to be complete, so no list of pieces is kept.
  StyleRule rule;
  std::size_t piecesOfRule = 0;
  ForEachPiece(marked, RuleMarker, [&](std::string_view piece) {
    if (piecesOfRule == 2) {
      document += kStyleStart;
      AppendSelectorLines(document, rule.SelectorText);
      AppendPropertyLines(document, rule.DeclarationText);
      document += kStyleEnd;
      piecesOfRule = 0;
    }
    (piecesOfRule == 0 ? rule.SelectorText : rule.DeclarationText) = piece;
    ++piecesOfRule;
  });
  document += kDocumentFooter;
  assert(document.size() <= bound && "the size bound holds");
  return document;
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
