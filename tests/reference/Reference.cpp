// Literal converter. Positions are 1-based as in the format's definitions;
// nothing here is meant to be fast.
#include "Reference.h"

#include <vector>

namespace reference {
namespace {

// Compares byte by byte at a 0-based offset, unlike FindText and MidText, whose positions start at
// 1. The length check comes first so that text[at + i] stays in range.
bool MatchesAt(const std::string& text, std::size_t at,
               const std::string& find) {
  if (at + find.size() > text.size()) return false;
  for (std::size_t i = 0; i < find.size(); ++i) {
    if (text[at + i] != find[i]) return false;
  }
  return true;
}

std::string ReplaceAll(const std::string& text, const std::string& find,
                       const std::string& replacement) {
  // An empty find would match at each position without moving i, so the loop would never end.
  if (find.empty() || text.empty()) return text;
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, find)) {
      result += replacement;
      // Past a match the scan goes on in the source, so the output is not searched again: "aaa"
      // with "aa" replaced by "b" gives "ba".
      i += find.size();
    } else {
      result += text[i];
      ++i;
    }
  }
  return result;
}

// Ends only if the replacement cannot keep producing find; replacing "a" with "aa" would loop
// forever.
std::string ReplaceUntilStable(std::string text, const std::string& find,
                               const std::string& replacement) {
  for (;;) {
    std::string next = ReplaceAll(text, find, replacement);
    if (next == text) return next;
    text = next;
  }
}

std::vector<std::string> SplitText(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  // Empty text gives no pieces, while other text gives one more piece than it has delimiters: "a,"
  // gives "a" and "".
  if (text.empty()) return pieces;
  std::string piece;
  for (char c : text) {
    if (c == delimiter) {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  return pieces;
}

std::string TrimSpaces(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Returns a 1-based position, or 0 when nothing matches. start must be at least 1, because p - 1
// would wrap round on 0.
std::size_t FindText(std::size_t start, const std::string& text,
                     const std::string& find) {
  for (std::size_t p = start; p + find.size() <= text.size() + 1; ++p) {
    if (MatchesAt(text, p - 1, find)) return p;
  }
  return 0;
}

std::string MidText(const std::string& text, std::size_t start,
                    std::size_t length) {
  std::string result;
  for (std::size_t p = start; p < start + length && p <= text.size(); ++p) {
    result += text[p - 1];
  }
  return result;
}

std::string Escape(const std::string& text, bool attribute) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && i >= 2 && text.substr(i - 2, 2) == "]]") {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\xEF\xBF\xBD";
    } else if (text.substr(i, 3) == "\xEF\xBF\xBE" ||
               text.substr(i, 3) == "\xEF\xBF\xBF") {
      out += "\xEF\xBF\xBD";
      // With the loop's own ++i this skips all three bytes of the character.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsBlank(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string StripComments(std::string t) {
  for (;;) {
    const std::size_t p = FindText(1, t, "/*");
    if (p == 0) return t;
    const std::size_t e = FindText(p + 2, t, "*/");
    if (e == 0) return MidText(t, 1, p - 1);  // unclosed: runs to the end
    const std::string comment = MidText(t, p, (e - p) + 2);
    // Removes each copy of this comment at once. The next search starts at 1 again, since a
    // removal can join characters into a new opener.
    t = ReplaceAll(t, comment, "");
  }
}

std::string NormalizeStylesheet(std::string text) {
  std::string t = StripComments(text);
  t = ReplaceAll(t, "\r\n", "");
  // The single pass above can leave a new pair behind: "\r\r\n\n" becomes "\r\n", which turns into
  // "; " here.
  t = ReplaceUntilStable(t, "\r\n", "; ");
  return ReplaceAll(t, ";}", "}");
}

std::string ConvertStylesheet(std::string text) {
  std::string t = NormalizeStylesheet(text);
  t = ReplaceAll(t, "{", "|");
  t = ReplaceAll(t, "}", "|");
  const std::vector<std::string> pieces = SplitText(t, '|');
  const std::size_t k = pieces.size();
  // Pieces alternate between selectors and declarations, and the text after the last brace is left
  // out: "a{b:c}" gives three pieces and one rule, the unclosed "a{b:c" two pieces and none.
  const std::size_t n = k < 1 ? 0 : (k - 1) / 2;

  std::string document =
      "<?xml version=\"1.0\" ?>\r\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"kelvo_view.xsl\" ?>\r\n"
      "<!DOCTYPE kelvo SYSTEM \"kelvo.dtd\">\r\n"
      "<kelvo>\r\n"
      "\r\n";
  for (std::size_t j = 0; j < n; ++j) {
    document += "<style>\r\n";
    for (const std::string& selector : SplitText(pieces[2 * j], ',')) {
      document += "    <selector>" + Escape(TrimSpaces(selector), false) +
                  "</selector>\r\n";
    }
    for (const std::string& declaration : SplitText(pieces[2 * j + 1], ';')) {
      const std::vector<std::string> parts = SplitText(declaration, ':');
      std::string name, value;
      if (parts.size() >= 2) {
        name = TrimSpaces(parts[0]);
        // Only the text up to a second colon is kept: "a:b:c" gives the value "b".
        value = TrimSpaces(parts[1]);
      } else if (IsBlank(declaration)) {
        continue;
      } else {
        // Without a colon the whole declaration becomes the name and the value stays empty.
        name = TrimSpaces(declaration);
      }
      document += "    <property name=\"" + Escape(name, true) + "\">" +
                  Escape(value, false) + "</property>\r\n";
    }
    document += "</style>\r\n\r\n";
  }
  return document + "</kelvo>";
}

}  // namespace reference
