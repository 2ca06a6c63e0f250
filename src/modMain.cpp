// The stylesheet converter: normalise the text, cut it into rules at the
// braces, and write each rule as a style element of the kelvo document.
#include "modMain.h"

#include <vector>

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
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Appends text as XML character data, or as an attribute value in double
// quotes. Only what would break the document is replaced: markup characters,
// and characters XML 1.0 cannot carry (which become U+FFFD).
void AppendXmlText(std::string& out, std::string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']') {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += kReplacementCharacter;
    } else if (c == 0xEF && text.substr(i, 2) == "\xEF\xBF" &&
               i + 2 < text.size() &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      out += kReplacementCharacter;  // U+FFFE and U+FFFF
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

void AppendSelectorLines(std::string& out, std::string_view selectorText) {
  for (const std::string_view selector : SplitText(selectorText, ',')) {
    out += "    <selector>";
    AppendXmlText(out, TrimSpaces(selector), false);
    out += "</selector>\r\n";
  }
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

void AppendPropertyLines(std::string& out, std::string_view declarationText) {
  for (const std::string_view declaration : SplitText(declarationText, ';')) {
    const std::vector<std::string_view> parts = SplitText(declaration, ':');
    std::string_view name, value;
    if (parts.size() >= 2) {
      // A value holding a colon is cut off there, as the format always did.
      name = TrimSpaces(parts[0]);
      value = TrimSpaces(parts[1]);
    } else if (IsBlank(declaration)) {
      continue;  // the gap after a last ";" or between ";;"
    } else {
      name = TrimSpaces(declaration);  // kept, so no stylesheet text is lost
    }
    out += "    <property name=\"";
    AppendXmlText(out, name, true);
    out += "\">";
    AppendXmlText(out, value, false);
    out += "</property>\r\n";
  }
}

// The removal loop exactly as the format defines it: find the first comment,
// remove every copy of its text in one pass, and start again from the
// beginning, since a removal can join a "/" and a "*" into a new opener or
// move the end of a comment that holds the copy.
std::string StripCommentsOneByOne(std::string text) {
  for (;;) {
    const std::size_t open = FindText(1, text, "/*");
    if (open == 0) return text;
    const std::size_t close = FindText(open + 2, text, "*/");
    if (close == 0) {
      text.resize(open - 1);  // unclosed: the rest of the text is comment
      return text;
    }
    const std::string comment(MidText(text, open, close - open + 2));
    text = ReplaceAll(text, comment, "", CompareMode::BinaryCompare);
  }
}

}  // namespace

std::string StripComments(std::string_view text) {
  // One left-to-right pass gives the same text as the removal loop as long
  // as no "/*" starts inside a comment or right after one ("*/*"): then every
  // opener starts a comment of its own, removing a comment joins no new
  // opener (the character after one is never "*"), and a "*/" that a removal
  // joins comes after every comment before it has closed. Otherwise the loop
  // is run on the whole text.
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  std::size_t open = text.find("/*");
  while (open != std::string_view::npos) {
    result.append(text.substr(done, open - done));
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return result;
    const std::size_t next = text.find("/*", open + 2);
    if (next <= close + 1) return StripCommentsOneByOne(std::string(text));
    done = close + 2;
    open = next;
  }
  result.append(text.substr(done));
  return result;
}

std::string NormalizeStylesheet(std::string_view text) {
  std::string t = StripComments(text);
  t = ReplaceAll(t, "\r\n", "", CompareMode::BinaryCompare);
  // A lone "\r" and a lone "\n" that the removal brought together.
  t = ReplaceUntilStable(t, "\r\n", "; ");
  return ReplaceAll(t, ";}", "}", CompareMode::BinaryCompare);
}

std::string MarkBraces(std::string_view text, char marker) {
  const std::string_view markerText(&marker, 1);
  return ReplaceAll(ReplaceAll(text, "{", markerText, CompareMode::BinaryCompare),
                    "}", markerText, CompareMode::BinaryCompare);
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
  const std::vector<std::string_view> pieces = SplitText(marked, RuleMarker);

  // Pieces pair up as selector text and declaration text; the one or two
  // left at the end follow the last complete rule and are dropped.
  std::vector<StyleRule> rules;
  const std::size_t ruleCount = pieces.empty() ? 0 : (pieces.size() - 1) / 2;
  rules.reserve(ruleCount);
  for (std::size_t j = 0; j < ruleCount; ++j) {
    rules.push_back({pieces[2 * j], pieces[2 * j + 1]});
  }

  std::string document(kDocumentHeader);
  for (const StyleRule& rule : rules) {
    document += "<style>\r\n";
    AppendSelectorLines(document, rule.SelectorText);
    AppendPropertyLines(document, rule.DeclarationText);
    document += "</style>\r\n\r\n";
  }
  document += kDocumentFooter;
  return document;
}

std::string OutputPath(std::string_view inputPath) {
  const std::size_t slash = inputPath.rfind('/');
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
