// The conversion cases. Expected documents are spelled out from their style
// blocks, so that a row shows what each rule must become.
#include "ConversionCases.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace {

namespace fs = std::filesystem;

using Property = std::pair<std::string, std::string>;

// Ends in an empty line, so a stylesheet without a complete rule gives this text followed directly
// by "</kelvo>". The line breaks are spelled as CRLF because the expected documents are exact
// bytes.
const std::string kHeader =
    "<?xml version=\"1.0\" ?>\r\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"kelvo_view.xsl\" ?>\r\n"
    "<!DOCTYPE kelvo SYSTEM \"kelvo.dtd\">\r\n"
    "<kelvo>\r\n\r\n";

// One style block as the document spells it, from already escaped texts.
std::string Block(const std::vector<std::string>& selectors,
                  const std::vector<Property>& properties) {
  // Nothing is escaped here: a row spells "&amp;" itself, so the expected text does not depend on
  // any escaping code. Block({"h1"}, {}) gives the style tags around one selector line and no
  // property line.
  std::string block = "<style>\r\n";
  for (const std::string& s : selectors) {
    block += "    <selector>" + s + "</selector>\r\n";
  }
  // Order and duplicates are kept as the row lists them, and an empty value still gets an opening
  // and a closing tag with nothing between them.
  for (const auto& [name, value] : properties) {
    block += "    <property name=\"" + name + "\">" + value + "</property>\r\n";
  }
  // The empty line after the closing tag lets blocks be joined with + alone, as the nested block
  // row does.
  return block + "</style>\r\n\r\n";
}

struct Row {
  std::string name;
  std::string css;
  std::string blocks;  // the style blocks the document must hold
};

std::vector<ConversionCase> Build() {
  // Two rows worth tracing: "@media x{a{b:c}}" falls into the pieces "@media x", "a" and "b:c",
  // taken in pairs as selector and declarations, so "b:c" ends up a selector with no properties.
  // In "c\r\r\n\nd" the inner CRLF goes, the outer CR and LF meet, and that new pair separates b:c
  // from d:e. When adding rows, note that a \x escape takes in any hex digits after it, so split
  // the literal before a letter from a to f, and that a NUL would end the text early.
  const Row rows[] = {
      // pieces and rules
      {"empty block", "h1{}", Block({"h1"}, {})},
      {"no selector", "{a:b}", Block({}, {{"a", "b"}})},
      {"trailing comma", "h1,{a:b}", Block({"h1", ""}, {{"a", "b"}})},
      {"trailing text dropped", "h1{a:b} trailing text",
       Block({"h1"}, {{"a", "b"}})},
      {"odd brace after last rule", "a{b:c}d{", Block({"a"}, {{"b", "c"}})},
      {"pipe counts as a brace", "a|b:c|", Block({"a"}, {{"b", "c"}})},
      {"nested block is cut at its braces", "@media x{a{b:c}}",
       Block({"@media x"}, {{"a", ""}}) + Block({"b:c"}, {})},
      // declarations
      {"second colon cuts the value", "a{b:c:d}", Block({"a"}, {{"b", "c"}})},
      {"tabs are not trimmed", "h1{\tcolor:red}",
       Block({"h1"}, {{"\tcolor", "red"}})},
      {"semicolon before brace dropped", "a{b:c;}", Block({"a"}, {{"b", "c"}})},
      {"only one semicolon dropped", "a{b:c;;}", Block({"a"}, {{"b", "c"}})},
      // comments
      {"every copy of a comment goes", "/* x */a{b:c}/* x */",
       Block({"a"}, {{"b", "c"}})},
      {"four-character comment", "/**/a{b:c}", Block({"a"}, {{"b", "c"}})},
      {"slash after opener", "/*/ x */a{b:c}", Block({"a"}, {{"b", "c"}})},
      {"comment inside a value", "a{b:c/*x*/d}", Block({"a"}, {{"b", "cd"}})},
      // line breaks
      {"lone line feed stays", "a\n{b:c}", Block({"a\n"}, {{"b", "c"}})},
      {"lone carriage return stays", "a{b:\rc}", Block({"a"}, {{"b", "\rc"}})},
      {"joined CR and LF become a semicolon", "a{b:c\r\r\n\nd:e}",
       Block({"a"}, {{"b", "c"}, {"d", "e"}})},
      {"CRLF inside a name is removed", "a{co\r\nlor:red}",
       Block({"a"}, {{"color", "red"}})},
      // the text is inserted as it stands, but never as markup
      {"greater-than stays", "a > b{c:d}", Block({"a > b"}, {{"c", "d"}})},
      {"markup characters in a selector", "a&b<c]]>d\"{x:y}",
       Block({"a&amp;b&lt;c]]&gt;d\""}, {{"x", "y"}})},
      {"markup characters in a name", "a{x&\"<]]>:y}",
       Block({"a"}, {{"x&amp;&quot;&lt;]]&gt;", "y"}})},
      {"markup characters in a value", "a{x:&<\"]>]]>}",
       Block({"a"}, {{"x", "&amp;&lt;\"]>]]&gt;"}})},
      {"characters XML cannot carry", "a\x01\x1F{b:\xEF\xBF\xBE\xEF\xBF\xBF}",
       Block({"a\xEF\xBF\xBD\xEF\xBF\xBD"},
             {{"b", "\xEF\xBF\xBD\xEF\xBF\xBD"}})},
      {"characters XML can carry", "a\x7F\xEF\xBF\xBD{b:\xF0\x9F\x98\x80}",
       Block({"a\x7F\xEF\xBF\xBD"}, {{"b", "\xF0\x9F\x98\x80"}})},
      // no complete rule: header and closing tag only
      {"empty stylesheet", "", ""},
      {"no braces", "just text", ""},
      {"single opening brace", "{", ""},
      {"single closing brace", "}", ""},
      {"rule never closed", "a{b:c", ""},
      {"only comments", "/* a */ /* b */", ""},
      // an unclosed comment runs to the end of the text
      {"unclosed comment after a rule", "a{b:c}/* d{e:f}",
       Block({"a"}, {{"b", "c"}})},
      {"unclosed comment inside a rule", "a{b:c}d{e:f/* g}h{i:j}",
       Block({"a"}, {{"b", "c"}})},
      // declarations without a colon
      {"blank before the brace", "a { color: red; }",
       Block({"a"}, {{"color", "red"}})},
      {"empty declarations", "a{;;b:c; \t\f ;}", Block({"a"}, {{"b", "c"}})},
      {"word without colon kept", "a{color}", Block({"a"}, {{"color", ""}})},
      {"word without colon trimmed", "a{b:c; !x }",
       Block({"a"}, {{"b", "c"}, {"!x", ""}})},
      {"colon alone", "a{:}", Block({"a"}, {{"", ""}})},
  };
  std::vector<ConversionCase> cases;
  for (const Row& row : rows) {
    // No line break follows the closing tag, the same form to which FixtureConversionCases cuts
    // its golden documents.
    cases.push_back({row.name, row.css, kHeader + row.blocks + "</kelvo>"});
  }
  return cases;
}

std::string ReadBytes(const fs::path& path) {
  // Binary mode keeps CR and LF as they are on disk; text mode on Windows would turn CRLF into LF,
  // and the check for the saved ending would then fail.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

const std::vector<ConversionCase>& ConversionCases() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<ConversionCase> cases = Build();
  return cases;
}

// Gathers the paths first, then pairs each with its golden document; one missing or malformed
// golden document throws and no cases are returned.
std::vector<ConversionCase> FixtureConversionCases(const fs::path& folder) {
  std::vector<fs::path> stylesheets;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The comparison is case-sensitive, so "A.CSS" is passed over.
    if (entry.is_regular_file() && entry.path().extension() == ".css") {
      stylesheets.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order; sorting makes the order of the cases repeatable.
  std::sort(stylesheets.begin(), stylesheets.end());
  std::vector<ConversionCase> cases;
  for (const fs::path& css : stylesheets) {
    fs::path golden = css;
    // Replaces just the last extension: "x.min.css" pairs with "x.min.xml".
    golden.replace_extension(".xml");
    if (!fs::exists(golden)) {
      throw std::runtime_error("no golden document " + golden.string() +
                               " (the program writes it beside " +
                               css.string() + ")");
    }
    std::string document = ReadBytes(golden);
    // Also guarantees at least ten bytes, so the subtraction below cannot wrap around and the two
    // bytes cut are the final CRLF.
    if (!document.ends_with("</kelvo>\r\n")) {
      throw std::runtime_error(golden.string() +
                               " does not end as a saved document does");
    }
    document.resize(document.size() - 2);
    // The path relative to folder tells apart stylesheets of the same name in different
    // subfolders.
    cases.push_back({fs::relative(css, folder).string(), ReadBytes(css),
                     std::move(document)});
  }
  return cases;
}

std::vector<ConversionCase> AllConversionCases(const fs::path& folder) {
  // A copy, since the list behind the reference is shared and must not grow with the fixtures.
  std::vector<ConversionCase> cases = ConversionCases();
  for (ConversionCase& c : FixtureConversionCases(folder)) {
    cases.push_back(std::move(c));
  }
  return cases;
}
