// The stylesheet converter: normalise the text, cut it into rules at the
// braces, and write each rule as a style element of the kelvo document.
#include "modMain.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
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

// The most that one character of a marked text adds to the document beyond
// itself: a "," or ";" starts a selector or property line, and escaping
// makes a character longer.
constexpr std::array<std::uint8_t, 256> kDocumentGrowth = [] {
  std::array<std::uint8_t, 256> growth{};
  for (int c = 0; c < 0x20; ++c) growth[c] = 2;  // becomes U+FFFD
  growth[','] = kSelectorStart.size() + kSelectorEnd.size();
  growth[';'] =
      kPropertyStart.size() + kPropertyValueStart.size() + kPropertyEnd.size();
  growth['&'] = 4;
  growth['"'] = 5;
  growth['<'] = growth['>'] = 3;
  return growth;
}();

// An upper bound on the size of the document for a marked text, so that the
// document is built in one buffer. Pages of the bound that are never written
// are never touched. Two markers make at most one rule.
std::size_t DocumentSizeBound(std::string_view marked) {
  constexpr std::size_t kRuleMarkup = kStyleStart.size() + kStyleEnd.size() +
                                      kDocumentGrowth[','] +
                                      kDocumentGrowth[';'];
  std::size_t size = kDocumentHeader.size() + kDocumentFooter.size();
  std::size_t markers = 0;
  for (const char c : marked) {
    size += 1 + kDocumentGrowth[static_cast<unsigned char>(c)];
    markers += c == RuleMarker;
  }
  return size + markers / 2 * kRuleMarkup;
}

// Comment removal, as the format defines it, repeats: find the first
// comment, remove every copy of its text in one left-to-right pass (copies
// never overlap; a copy that only forms through a removal stays), then search
// again from the start, since a removal can join a "/" and a "*" into a new
// opener. Done literally that is one pass over the whole text per comment.
//
// Why the loop below gives the same text. Call the text before the first
// opener the settled part: no pass ever changes it, since every copy starts
// with "/*", and the next first opener is at most one character before the
// end of it (the settled part's last "/" and a "*" that the removal brought
// next to it). So the settled part grows by appending, with at most its last
// character taken back. When the first comment's text has no other copy
// starting after it, the pass removes that comment alone and changes nothing
// after it: every opener there keeps its closer. Only when a copy exists is
// a literal pass made over the rest. Whether a copy exists is answered by an
// index of the comment texts of all openers after the settled part; its
// hashes only decide whether to make a pass, never what the pass removes, so
// a collision costs time, not exactness. A pass makes the index stale; until
// it is worth building again, the rest is searched for the comment itself.
// So a text that needs a pass for every comment costs about what the literal
// loop costs (that case is still quadratic), and one that needs few passes
// stays linear.

struct CommentKey {
  std::uint64_t hash;
  std::size_t length;
  bool operator==(const CommentKey&) const = default;
};

// Polynomial hashing modulo the Mersenne prime 2^61 - 1.
constexpr std::uint64_t kHashModulus = (std::uint64_t{1} << 61) - 1;
constexpr std::uint64_t kHashBase = 0x1F3D5B79A2C4E681u % kHashModulus;

std::uint64_t MultiplyModulo(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aHigh = a >> 31,
                      aLow = a & ((std::uint64_t{1} << 31) - 1);
  const std::uint64_t bHigh = b >> 31,
                      bLow = b & ((std::uint64_t{1} << 31) - 1);
  const std::uint64_t middle = aLow * bHigh + aHigh * bLow;
  std::uint64_t r = aHigh * bHigh * 2 + (middle >> 30) +
                    ((middle & ((std::uint64_t{1} << 30) - 1)) << 31) +
                    aLow * bLow;
  r = (r & kHashModulus) + (r >> 61);
  r = (r & kHashModulus) + (r >> 61);
  return r >= kHashModulus ? r - kHashModulus : r;
}

// hash(c + s) from hash(s): texts are hashed from their end.
std::uint64_t PrependToHash(std::uint64_t hash, char c) {
  const std::uint64_t sum =
      MultiplyModulo(hash, kHashBase) + static_cast<unsigned char>(c) + 1;
  return sum >= kHashModulus ? sum - kHashModulus : sum;
}

CommentKey KeyOf(std::string_view comment) {
  std::uint64_t hash = 0;
  for (std::size_t i = comment.size(); i-- > 0;) {
    hash = PrependToHash(hash, comment[i]);
  }
  return {hash, comment.size()};
}

// The comment texts of the openers of a text, from a position on: each
// distinct text once, with how many openers have it, and for each opener, by
// position, the number of its text. Texts are found by a table with open
// addressing that holds text numbers plus one (0 marks a free slot), kept at
// most half full, so it grows with the distinct texts, not the openers.
struct CommentIndex {
  std::vector<CommentKey> texts;
  std::vector<std::size_t> counts;  // by text number
  std::vector<std::size_t> slots;   // a power of two in size
  std::vector<std::pair<std::size_t, std::size_t>> openers;  // position, text
  std::size_t first = 0;  // openers before this one no longer count
};

constexpr std::size_t kNoText = static_cast<std::size_t>(-1);

// The slot that holds key's text, or the free one where it would go.
std::size_t SlotOf(const CommentIndex& index, const CommentKey& key) {
  const std::size_t mask = index.slots.size() - 1;
  std::size_t at =
      static_cast<std::size_t>(key.hash ^ (key.length * 0x9E3779B97F4A7C15u)) &
      mask;
  while (index.slots[at] != 0 && !(index.texts[index.slots[at] - 1] == key)) {
    at = (at + 1) & mask;
  }
  return at;
}

// The number of key's text, or kNoText when no opener has it.
std::size_t TextOf(const CommentIndex& index, const CommentKey& key) {
  const std::size_t slot = index.slots[SlotOf(index, key)];
  return slot == 0 ? kNoText : slot - 1;
}

// The number of key's text, which is added when new.
std::size_t AddText(CommentIndex& index, const CommentKey& key) {
  if (2 * (index.texts.size() + 1) > index.slots.size()) {
    index.slots.assign(2 * index.slots.size(), 0);
    for (std::size_t text = 0; text < index.texts.size(); ++text) {
      index.slots[SlotOf(index, index.texts[text])] = text + 1;
    }
  }
  const std::size_t slot = SlotOf(index, key);
  if (index.slots[slot] == 0) {
    index.texts.push_back(key);
    index.counts.push_back(0);
    index.slots[slot] = index.texts.size();
  }
  return index.slots[slot] - 1;
}

CommentIndex IndexComments(std::string_view text) {
  CommentIndex index;
  index.slots.assign(16, 0);
  std::size_t openers = 0;
  for (std::size_t at = text.find("/*"); at != std::string_view::npos;
       at = text.find("/*", at + 1)) {
    ++openers;
  }
  index.openers.reserve(openers);
  // From the end, so that the text from each position to the closer of an
  // opener there is hashed by extending the hash of the position after it.
  std::size_t closer = std::string_view::npos;  // first "*/" at i + 2 or later
  std::uint64_t hash = 0;                       // of text[i + 1, closer + 2)
  for (std::size_t i = text.size(); i-- > 0;) {
    if (i + 3 < text.size() && text[i + 2] == '*' && text[i + 3] == '/') {
      closer = i + 2;
      hash = KeyOf(text.substr(i + 1, 3)).hash;
    }
    if (closer == std::string_view::npos) continue;
    hash = PrependToHash(hash, text[i]);
    if (text[i] == '/' && text[i + 1] == '*') {
      const std::size_t number = AddText(index, {hash, closer + 2 - i});
      ++index.counts[number];
      index.openers.emplace_back(i, number);
    }
  }
  std::reverse(index.openers.begin(), index.openers.end());
  return index;
}

// The number of the comment text of the opener at position, which the
// index holds, as no opener before it has been passed yet.
std::size_t TextOfOpenerAt(const CommentIndex& index, std::size_t position) {
  const auto opener = std::lower_bound(
      index.openers.begin() + static_cast<std::ptrdiff_t>(index.first),
      index.openers.end(), std::pair<std::size_t, std::size_t>{position, 0});
  return opener->second;
}

// Whether an opener at from or later has the comment text numbered text.
bool HasCopyFrom(CommentIndex& index, std::size_t from, std::size_t text) {
  while (index.first < index.openers.size() &&
         index.openers[index.first].first < from) {
    --index.counts[index.openers[index.first].second];
    ++index.first;
  }
  return text != kNoText && index.counts[text] > 0;
}

std::string StripCommentsIndexed(std::string_view text) {
  // Searching the rest directly is several times cheaper per character than
  // indexing it, so the index is built again only after this many searches'
  // worth of characters.
  constexpr std::size_t kSearchesPerIndex = 8;
  std::string settled;
  std::string rest(text);
  std::size_t at = 0;  // the current text is settled + rest[at, end)
  CommentIndex index = IndexComments(rest);
  bool indexed = true;       // whether index describes rest
  std::size_t searched = 0;  // characters searched since the index went stale
  for (;;) {
    // The first opener: a "/" that ends the settled part and a "*" after it,
    // or the first "/*" in the rest.
    const bool joined = !settled.empty() && settled.back() == '/' &&
                        at < rest.size() && rest[at] == '*';
    std::size_t open = at;
    if (!joined) {
      open = rest.find("/*", at);
      if (open == std::string::npos) {
        settled.append(rest, at);
        return settled;
      }
      settled.append(rest, at, open - at);
    }
    const std::size_t bodyStart = joined ? open + 1 : open + 2;
    const std::size_t close = rest.find("*/", bodyStart);
    if (joined) settled.pop_back();
    if (close == std::string::npos)
      return settled;  // unclosed: runs to the end
    const std::string_view inRest =
        std::string_view(rest).substr(open, close + 2 - open);
    // A comment joined at the seam starts in the settled part, so the index
    // does not hold it; its text may still have copies that it holds.
    std::string comment;
    if (joined) comment.append(1, '/').append(inRest);
    at = close + 2;
    bool hasCopy = false;
    if (indexed) {
      hasCopy = HasCopyFrom(
          index, at,
          joined ? TextOf(index, KeyOf(comment)) : TextOfOpenerAt(index, open));
    } else {
      if (!joined) comment = inRest;
      hasCopy = rest.find(comment, at) != std::string::npos;
      searched += rest.size() - at;
    }
    if (hasCopy) {
      if (!joined) comment = inRest;
      rest = ReplaceAll(std::string_view(rest).substr(at), comment, "",
                        CompareMode::BinaryCompare);
      at = 0;
      indexed = false;
      searched = 0;
    } else if (!indexed && searched >= kSearchesPerIndex * (rest.size() - at)) {
      rest.erase(0, at);
      at = 0;
      index = IndexComments(rest);
      indexed = true;
    }
  }
}

}  // namespace

std::string StripComments(std::string_view text) {
  // One left-to-right pass gives the same text as the removal loop as long
  // as no "/*" starts inside a comment or right after one ("*/*"): then every
  // opener starts a comment of its own, removing a comment joins no new
  // opener (the character after one is never "*"), and a "*/" that a removal
  // joins comes after every comment before it has closed. Otherwise the
  // removal loop itself runs, over the whole text.
  std::string result;
  result.reserve(text.size());
  std::size_t done = 0;
  std::size_t open = text.find("/*");
  while (open != std::string_view::npos) {
    result.append(text.substr(done, open - done));
    const std::size_t close = text.find("*/", open + 2);
    if (close == std::string_view::npos) return result;
    const std::size_t next = text.find("/*", open + 2);
    if (next <= close + 1) return StripCommentsIndexed(text);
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
  document.reserve(DocumentSizeBound(marked));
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
