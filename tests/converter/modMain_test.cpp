// The stylesheet converter: comment removal, normalisation, the cut into
// rules and the exact bytes of the document.
#include "modMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ConversionCases.h"
#include "TestSupport.h"
#include "modOnePass.h"

using namespace kelvogen::impl;

namespace {

// The worked example on its way: the text the rules are cut from.
TEST(NormalizeStylesheet, WorkedExample) {
  EXPECT_EQ(
      NormalizeStylesheet(ReadFileBytes(FixturePath("worked_example.css"))),
      "h1, h2 {  color: red;  margin: 0}p { font-size: 12px}");
}

// The written cases and the fixtures with their golden documents; the
// program's test holds the saved files to the same bytes.
TEST(ConvertStylesheet, Table) {
  for (const ConversionCase& c : AllConversionCases(FixturePath(""))) {
    SCOPED_TRACE(c.name);
    const std::string document = ConvertStylesheet(c.css);
    EXPECT_EQ(document, c.document);
    EXPECT_EQ(XmlDocumentErrors(document), "");
  }
}

// Handed out in pieces, the document is the same bytes, whatever the piece
// size and however the pieces fall on its lines; every piece but the last
// holds at least the piece size.
TEST(ConvertStylesheetInPieces, SameDocumentAsOneString) {
  std::vector<ConversionCase> cases = AllConversionCases(FixturePath(""));
  std::string many;
  for (int i = 0; many.size() < (300 << 10); ++i) {
    many += ".r" + std::to_string(i) + " a, b { p: v & w; q: \"x\" }\r\n";
  }
  cases.push_back({"many rules", many, ConvertStylesheet(many)});
  for (const ConversionCase& c : cases) {
    for (const std::size_t pieceSize :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096},
          std::size_t{100000}, kDocumentPieceSize}) {
      for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
        SCOPED_TRACE(c.name + ", pieces of " + std::to_string(pieceSize) +
                     (scan == ByteScan::Vector ? "" : ", byte by byte"));
        std::vector<std::string> pieces;
        ConvertStylesheetInPieces(
            c.css,
            [&pieces](std::string_view piece) { pieces.emplace_back(piece); },
            pieceSize, scan);
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          EXPECT_FALSE(pieces[i].empty()) << "piece " << i;
          if (i + 1 < pieces.size()) {
            EXPECT_GE(pieces[i].size(), pieceSize) << "piece " << i;
          }
          joined += pieces[i];
        }
        EXPECT_EQ(joined, c.document);
      }
    }
  }
}

// A taker that fails, as a full disk does, ends the conversion there.
TEST(ConvertStylesheetInPieces, TakersFailureEndsTheConversion) {
  std::string css;
  for (int i = 0; i < 20000; ++i) css += "r{p:v}";
  int taken = 0;
  EXPECT_THROW(ConvertStylesheetInPieces(
                   css,
                   [&taken](std::string_view) {
                     if (++taken == 2) throw std::runtime_error("disk full");
                   },
                   4096),
               std::runtime_error);
  EXPECT_EQ(taken, 2);
}

TEST(StripComments, Table) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a/* b */c", "ac"},
      {"/* x */a/* x */", "a"},
      {"/**/a", "a"},
      {"/***/a", "a"},
      {"/*/ x */a", "a"},
      {"a/* b", "a"},    // unclosed
      {"a/*", "a"},      // unclosed, nothing after the opener
      {"a/*/", "a"},     // "*/" may not share the opener's "*"
      {"*/a/", "*/a/"},  // closers and slashes outside comments stay
      // an opener inside a comment: the first "*/" still ends it
      {"/* a /* b */ c */", " c */"},
      // text that closes up into a new opener after a removal
      {"a//*x*/*b*/", "a"},
      // an overlap of a comment's end and the next opener
      {"/*x*/*y*/", "*y*/"},
      {"/*x*/*x*/", "*x*/"},
      // removing a copy moves the end of the comment that held it
      {"/*A*/ /*B /*A*/ x */", " "},
      // a removal joins "*" and "/" into a closer for a later comment
      {"/*a*/ */*a*//c", " */c"},
      // removing a comment takes the "/" of an unclosed opener after it
      {"/*x*/*/*", "*"},
      // a crowd of openers whose closer moves with each removed copy
      {"/*1*//*2*//* /* /* /*1*//*2*/ x */y", "y"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(StripComments(text), expected) << ::testing::PrintToString(text);
  }
}

TEST(MarkBraces, BothBracesBecomeTheMarker) {
  EXPECT_EQ(MarkBraces("a{b}c|", RuleMarker), "a|b|c|");
}

TEST(SelectorsToXml, OneLinePerPiece) {
  EXPECT_EQ(SelectorsToXml(""), "");
  EXPECT_EQ(SelectorsToXml(" h1 , h2"),
            "    <selector>h1</selector>\r\n    <selector>h2</selector>\r\n");
  EXPECT_EQ(SelectorsToXml(","),
            "    <selector></selector>\r\n    <selector></selector>\r\n");
}

TEST(DeclarationsToXml, OneLinePerDeclaration) {
  EXPECT_EQ(DeclarationsToXml(""), "");
  EXPECT_EQ(DeclarationsToXml(" "), "");
  EXPECT_EQ(DeclarationsToXml(" a : b ;c:d"),
            "    <property name=\"a\">b</property>\r\n"
            "    <property name=\"c\">d</property>\r\n");
}

// Counters of the original were 16 bits wide and wrapped past 32767.
TEST(ConvertStylesheet, NoLimitOnCounts) {
  constexpr int kMany = 40000;
  std::string rules, selectors, declarations;
  for (int i = 0; i < kMany; ++i) {
    rules += "r{p:v}";
    selectors += "s,";
    declarations += "p:v;";
  }
  const auto count = [](const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(ConvertStylesheet(rules), "<style>"), kMany);
  EXPECT_EQ(count(ConvertStylesheet(selectors + "{}"), "<selector>"),
            kMany + 1);
  EXPECT_EQ(count(ConvertStylesheet("a{" + declarations + "}"), "<property"),
            kMany);
  // a comment far beyond position 32767
  const std::string late = std::string(40000, ' ') + "/* far */a{b:c}";
  EXPECT_EQ(count(ConvertStylesheet(late), "far"), 0u);
  EXPECT_EQ(count(ConvertStylesheet(late), "<style>"), 1u);
}

std::size_t CountOf(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

struct BoundCase {
  std::string_view name;
  std::string css;
  std::size_t mostOver;  // bytes the bound may exceed the document by
};

// The marking counts exactly the lines the document gets, and the bound
// stays close to the document: a size bound far above it would reserve
// memory for nothing (once 200 MB of ";" in one rule asked for 7.2 GB).
TEST(DocumentSizeBound, CloseToTheDocument) {
  const std::size_t kMany = 1 << 20;
  const std::string many(kMany, ';');
  std::string rules;
  for (int i = 0; i < 1000; ++i) rules += "a{}";
  // The bound counts every byte of the texts it keeps, also those that the
  // document leaves out: the colon, trimmed spaces, blank declarations, a
  // cut-off value; and a quote or ">" as if escaped.
  const BoundCase cases[] = {
      {"no rule", "", 0},
      {"text without braces", "a;b,c;" + many, 0},
      {"semicolons in one rule", "a{" + many + "}", 0},
      {"rules then semicolons", "a{b:c}" + many, 1},
      {"rules then a selector text", "a{b:c}d," + many + "{", 1},
      {"blank declarations", "a{ ; \t;\r\n;\f ;b:c; }", 11},
      {"commas in a value", "a,b{font:x, y, z}", 2},
      {"spaces trimmed", "  a  {  b  :  c  }", 13},
      {"quotes in a value", "a{b:\"\"}", 11},
      {"text after a second colon", "a{b:c:dddd}", 6},
      {"joined pair is a semicolon", "a{b:c\r\r\n\nd:e}", 3},
      {"greater-than in a selector", "a > b{c:d}", 5},
      {"pipe as a brace", "a|b:c|d|e|", 1},
      {"huge value", "a{b:" + std::string(kMany, 'v') + "}", 1},
      {"huge selector", std::string(kMany, 's') + "{}", 0},
      {"long last value", rules + "a{b:" + std::string(200, 'v') + "}", 1},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const std::string document = ConvertStylesheet(c.css);
    for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
      const DocumentCounts counts = MarkStylesheet(c.css, scan).Counts;
      EXPECT_EQ(counts.Rules, CountOf(document, "<style>"));
      EXPECT_EQ(counts.SelectorLines, CountOf(document, "<selector>"));
      EXPECT_EQ(counts.PropertyLines, CountOf(document, "<property "));
      const std::size_t bound = DocumentSizeBound(counts);
      EXPECT_GE(bound, document.size());
      EXPECT_LE(bound, document.size() + c.mostOver);
      // The document is written within what was reserved for it: it never
      // grows (which would copy it and hold it twice). The one pass reserves
      // by its own bound.
      // The one pass reserves by its own bound, where that is within a few
      // times the stylesheet: 200 MB of ";" must not reserve 7 GB.
      const std::size_t onePassBound = OnePassSizeBound(c.css, scan);
      EXPECT_LE(
          document.capacity(),
          std::max(bound, std::min(onePassBound,
                                   kMostOnePassReserve * c.css.size() + 4096)) +
              4096);
      if (GoesInOnePass(c.css, scan)) {
        EXPECT_GE(onePassBound, document.size());
      }
    }
  }
}

// The one pass that ConvertStylesheet makes over the stylesheet does what
// the literal steps do, on texts long enough for the sixteen-byte loop, with
// held bytes, comments and stops at every position of a block; and on a
// text whose comments one pass cannot remove.
TEST(MarkStylesheet, SameAsTheLiteralSteps) {
  const std::string run(37, 'x');
  std::vector<std::string> texts = {
      "",     "a{b:c;}", "\r\r\n\n;}", ";\r\r\n\n}", "\r\r\n\r\n\n",
      "a;\r", "a\r",     "x;",         ";;}}{{||",
  };
  // Stops at the end of a text long enough for the sixteen-byte loop.
  for (const std::string_view stop :
       {";\r\n", ";\r\n\r\n", "/", "/*", ";\r", "\r"}) {
    texts.push_back(run + std::string(stop));
  }
  for (std::size_t at = 0; at <= run.size(); ++at) {
    for (const std::string_view stop :
         {"\r\n", "\r\r\n\n", ";}", ";\r\n}", "{", "|", ",", "\"&<>\x01",
          "/*c*/", "\r/*c*/\n", ";/**/}", "/*/**/", "/* open", "/x/",
          ";\r\n\r\n}", ";\r/*c*/\n}", ";\r\r\n\n}", ";;\r\n}", "\r\n\r\n;x"}) {
      texts.push_back(run.substr(0, at) + std::string(stop) + run +
                      std::string(stop) + run.substr(at));
      // And with the write position sixteen or more behind the read
      // position, where the block loop stores whole blocks.
      texts.push_back("/*" + std::string(16, 'c') + "*/" + texts.back());
    }
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::string expected = MarkBraces(NormalizeStylesheet(text), '|');
    for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
      EXPECT_EQ(MarkStylesheet(text, scan).Text, expected);
      EXPECT_EQ(ConvertStylesheet(text, scan), ConvertStylesheet(text));
    }
  }
}

struct PathCase {
  std::string_view input, onPosix, onWindows;
};

// A backslash ends the folder part only where the system uses it so.
TEST(OutputPath, Table) {
  const PathCase cases[] = {
      {"Site.Css", "site.xml", "site.xml"},
      {"a.css.css", "a.xml.xml", "a.xml.xml"},
      {"x.cssfile", "x.xmlfile", "x.xmlfile"},
      {"Styles/Main.CSS", "Styles/main.xml", "Styles/main.xml"},
      {"C:\\Styles\\Main.CSS", "c:\\styles\\main.xml", "C:\\Styles\\main.xml"},
      {"C:\\My.CSS Files/Sub\\A.Css", "C:\\My.CSS Files/sub\\a.xml",
       "C:\\My.CSS Files/Sub\\a.xml"},
      {"Style.txt", "style.txt.xml", "style.txt.xml"},
      {"my.css.d/A.css", "my.css.d/a.xml", "my.css.d/a.xml"},
      {"/Abs/Path/B.CSS", "/Abs/Path/b.xml", "/Abs/Path/b.xml"},
      {"\"Q.css\"", "\"q.xml\"", "\"q.xml\""},
      {"noext", "noext.xml", "noext.xml"},
      {"Dir\\", "dir\\.xml", "Dir\\.xml"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(OutputPath(c.input, "/"), c.onPosix) << c.input;
    EXPECT_EQ(OutputPath(c.input, "\\/"), c.onWindows) << c.input;
  }
}

}  // namespace
