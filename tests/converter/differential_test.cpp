// The converter against the literal reference on many small generated
// stylesheets, built from the tokens that decide comment removal, line
// breaks and the cut into rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConversionCases.h"
#include "GeneratedStylesheets.h"
#include "PathologicalFamilies.h"
#include "Reference.h"
#include "comments/modComments.h"
#include "modDocument.h"
#include "modMain.h"
#include "modMarking.h"
#include "modOnePass.h"
#include "modShortLines.h"

using namespace kelvogen::impl;

namespace {

TEST(Differential, SmallStylesheetsMatchTheReference) {
  std::mt19937 random(20261222);  // fixed, so every run checks the same texts
  int mismatches = 0;
  for (int round = 0; round < 30000 && mismatches < 5; ++round) {
    const std::string css = GeneratedStylesheet(random);
    const bool same =
        StripComments(css) == reference::StripComments(css) &&
        NormalizeStylesheet(css) == reference::NormalizeStylesheet(css) &&
        ConvertStylesheet(css) == reference::ConvertStylesheet(css);
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "differs from the reference: "
                    << ::testing::PrintToString(css) << "\n  stripped "
                    << ::testing::PrintToString(StripComments(css))
                    << "\n  expected "
                    << ::testing::PrintToString(reference::StripComments(css));
    }
  }
}

// Comment removal on its own, on texts that nest openers in comments (so the
// single pass cannot do it), under each tuning: shared runs as small as
// possible, so that removals inside crowds of openers are met in short texts;
// hashes under which different texts often or always collide, so that only
// comparing texts can tell copies apart; and positions as wide as huge texts
// take. The second alphabet builds crowds of openers that end alike and
// differ further in, with comments that end like them, so that runs are told
// apart deep in.
struct TuningRow {
  const char* name;
  CommentRemovalTuning tuning;
  int rounds;  // texts per alphabet
};

void PrintTo(const TuningRow& row, std::ostream* out) { *out << row.name; }

class CommentRemovalUnderTuning : public ::testing::TestWithParam<TuningRow> {};

TEST_P(CommentRemovalUnderTuning, MatchesTheReference) {
  const CommentRemovalTuning& tuning = GetParam().tuning;
  struct Alphabet {
    std::vector<std::string_view> tokens;
    int longest;  // tokens in a text
  };
  const Alphabet alphabets[] = {
      {{"/*", "/*", "*/", "/", "*", "/*/", "*/*", "a", "b", " "}, 60},
      {{"/* a", "/* a", "/* b", "/*y*/", "/*z*/", "*/", "/*", "x"}, 80},
  };
  std::mt19937 random(20261223);
  int mismatches = 0;
  for (const Alphabet& alphabet : alphabets) {
    std::uniform_int_distribution<std::size_t> pick(0,
                                                    alphabet.tokens.size() - 1);
    std::uniform_int_distribution<int> length(0, alphabet.longest);
    for (int round = 0; round < GetParam().rounds && mismatches < 5; ++round) {
      std::string css = "/*/**/";  // an opener inside a comment
      for (int n = length(random); n > 0; --n)
        css += alphabet.tokens[pick(random)];
      const std::string expected = reference::StripComments(css);
      const std::string stripped = StripCommentsRepeatedly(css, tuning);
      if (stripped != expected) {
        ++mismatches;
        ADD_FAILURE() << "differs: " << ::testing::PrintToString(css)
                      << "\n  stripped " << ::testing::PrintToString(stripped)
                      << "\n  expected " << ::testing::PrintToString(expected);
      }
    }
  }
}

// The converter's one pass over the comment-free text and its vector loops
// against the literal steps, on texts whose plain runs are long enough for
// sixteen bytes at a time and whose markup and line breaks fall anywhere in
// a block.
TEST(Differential, OnePassAndBothScansMatchTheLiteralSteps) {
  constexpr std::string_view kRunTokens[] = {
      "\r\n",    "\r",
      "\n",      "{",
      "}",       ";",
      ":",       ",",
      "|",       " ",
      "\t",      "&",
      "<",       ">",
      "]]>",     "\"",
      "\x01",    "\xEF\xBF\xBE",
      "/*",      "*/",
      "aaaaaaa", "bbbbbbbbbbbbbbbbbbb",
  };
  std::mt19937 random(20261224);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kRunTokens) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  int mismatches = 0;
  for (int round = 0; round < 20000 && mismatches < 5; ++round) {
    std::string css;
    for (int n = length(random); n > 0; --n) css += kRunTokens[pick(random)];
    const std::string expected = reference::ConvertStylesheet(css);
    const std::string marked = MarkBraces(NormalizeStylesheet(css), '|');
    for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
      const MarkedStylesheet pass = MarkStylesheet(css, scan);
      const std::string document = ConvertStylesheet(css, scan);
      const std::size_t bound = DocumentSizeBound(pass.Counts);
      if (pass.Text != marked || document != expected ||
          bound < document.size() || bound > document.size() + 6 * css.size()) {
        ++mismatches;
        ADD_FAILURE() << (scan == ByteScan::Vector ? "vector" : "scalar")
                      << " scan differs or bound " << bound << " is off for "
                      << ::testing::PrintToString(css);
      }
    }
  }
}

// Every way to the document against the literal reference: the one pass
// over the text as it is (whole, in pieces, read only) with each scan, and
// the marking pass that takes the texts the one pass does not. Where the one
// pass takes a text is checked too, so that the texts below reach it.
std::string Mismatch(const std::string& css) {
  const std::string expected = reference::ConvertStylesheet(css);
  for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
    const char* name = scan == ByteScan::Vector ? "vector" : "scalar";
    std::string joined;
    ConvertReadOnlyStylesheetInPieces(
        css, [&joined](std::string_view piece) { joined += piece; },
        css.size() % 61, scan);
    const std::pair<const char*, std::string> ways[] = {
        {"ConvertStylesheet", ConvertStylesheet(css, scan)},
        {"ConvertReadOnlyStylesheet", ConvertReadOnlyStylesheet(css, scan)},
        {"ConvertStylesheetByMarking", ConvertStylesheetByMarking(css, scan)},
        {"ConvertReadOnlyStylesheetInPieces", joined},
    };
    for (const auto& [way, document] : ways) {
      if (document != expected) return std::string(way) + ", " + name;
    }
  }
  return {};
}

// The tokens that decide the cut into rules and the one pass's spans, with
// "\r" only before "\n" and no opener right after a comment, so that the one
// pass takes every text made of them; runs long enough that stops fall
// anywhere in a 64-byte window and at the end of the text.
constexpr std::string_view kOnePassTokens[] = {
    "\r\n",
    "\n",
    "{",
    "}",
    ";",
    ":",
    ",",
    "|",
    " ",
    "  ",
    "\t",
    "&",
    "<",
    ">",
    "]]>",
    "\"",
    "\x01",
    "/",
    "*",
    "/* c */",
    "/*",
    "*/",
    "\xEF\xBF\xBE",
    "aaa",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};

// The shared cases, the families, generated stylesheets, and texts of
// kOnePassTokens, which the one pass takes.
std::vector<std::string> OnePassTexts() {
  std::vector<std::string> texts;
  for (const ConversionCase& c : ConversionCases()) texts.push_back(c.css);
  for (const PathologicalFamily& family : PathologicalFamilies()) {
    texts.push_back(family.generate(3000));
  }
  std::mt19937 random(20261225);
  for (int round = 0; round < 20000; ++round) {
    texts.push_back(GeneratedStylesheet(random));
  }
  std::uniform_int_distribution<std::size_t> pick(
      0, std::size(kOnePassTokens) - 1);
  std::uniform_int_distribution<int> length(0, 80);
  for (int round = 0; round < 20000; ++round) {
    std::string css;
    for (int n = length(random); n > 0; --n)
      css += kOnePassTokens[pick(random)];
    if (CommentsGoInOnePass(css)) texts.push_back(std::move(css));
  }
  return texts;
}

TEST(Differential, OnePassMatchesTheMarkingPassAndTheReference) {
  std::size_t taken = 0;
  int mismatches = 0;
  for (const std::string& css : OnePassTexts()) {
    const bool goes = GoesInOnePass(css, ByteScan::Vector);
    EXPECT_EQ(GoesInOnePass(css, ByteScan::Scalar), goes);
    taken += goes;
    const std::string way = Mismatch(css);
    if (way.empty()) continue;
    ADD_FAILURE() << way << " differs from the reference for "
                  << ::testing::PrintToString(css);
    if (++mismatches == 5) break;
  }
  EXPECT_GT(taken, 5000U) << "the texts must reach the one pass";
}

// The one pass at each width of its windows, where the processor has it.
class OnePassAtWidth : public ::testing::TestWithParam<WindowWidth> {};

TEST_P(OnePassAtWidth, MatchesTheReference) {
  if (!MachineHas(GetParam())) GTEST_SKIP() << "the processor lacks it";
  int mismatches = 0;
  for (const std::string& css : OnePassTexts()) {
    if (!GoesInOnePass(css, ByteScan::Vector)) continue;
    DocumentBuffer document;
    WriteInOnePass(css, document, ByteScan::Vector, GetParam());
    document.Text.resize(document.Used);
    if (document.Text == reference::ConvertStylesheet(css)) continue;
    ADD_FAILURE() << "differs from the reference for "
                  << ::testing::PrintToString(css);
    if (++mismatches == 5) break;
  }
}

// Every byte value in selectors, names and values, at every place of a
// window, so that each width must find the same stops and bytes to look at.
TEST_P(OnePassAtWidth, EveryByteMatchesTheReference) {
  if (!MachineHas(GetParam())) GTEST_SKIP() << "the processor lacks it";
  int mismatches = 0;
  for (int value = 0; value < 256 && mismatches < 5; ++value) {
    const char c = static_cast<char>(value);
    const std::string rule =
        std::string("a") + c + "b{c" + c + ":d" + c + "e;f:" + c + "}";
    for (std::size_t at = 0; at < 64 && mismatches < 5; at += 5) {
      const std::string css = std::string(at, ' ') + rule + rule + rule + rule;
      if (!GoesInOnePass(css, ByteScan::Vector)) continue;
      DocumentBuffer document;
      WriteInOnePass(css, document, ByteScan::Vector, GetParam());
      document.Text.resize(document.Used);
      if (document.Text == reference::ConvertStylesheet(css)) continue;
      ++mismatches;
      ADD_FAILURE() << "differs from the reference for byte " << value;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, OnePassAtWidth,
    ::testing::Values(WindowWidth::Sse2, WindowWidth::Avx2),
    [](const ::testing::TestParamInfo<WindowWidth>& row) {
      return std::string(row.param == WindowWidth::Sse2 ? "Sse2" : "Avx2");
    });

// In pieces, a rule that closes is handed out as it is written and one that
// does not is never held: a long rule, then a long one left open, in pieces
// of 4 KB, come out in pieces far smaller than either.
TEST(Differential, OnePassHoldsNoLongRuleWhole) {
  std::string declarations;
  for (int n = 0; n < 20000; ++n) declarations += "b:c;";
  // Then a brace in a last comment, which neither opens nor closes a rule,
  // near the comment's "/*" or far from it, in one left open with a "/*" in
  // it, and a last brace far from the comment before it.
  const std::string far(5000, ' ');
  for (const std::string& css :
       {"a{" + declarations + "}d{" + declarations,
        "a{" + declarations + "}d{" + declarations + "/* } */",
        "a{" + declarations + "}/* { */d{" + declarations + "}/* { */",
        "a{" + declarations + "}d{" + declarations + "/* }" + far + "}",
        "a{" + declarations + "}d{" + declarations + "/* } /* }",
        "a{" + declarations + "}/* } */" + far + "d{" + declarations + "}",
        "a{" + declarations + "}d{" + declarations + "/* } */" + far + "}"}) {
    std::string joined;
    std::size_t largest = 0;
    ConvertReadOnlyStylesheetInPieces(
        css,
        [&](std::string_view piece) {
          largest = std::max(largest, piece.size());
          joined += piece;
        },
        4096);
    EXPECT_EQ(joined, reference::ConvertStylesheet(css));
    EXPECT_GT(joined.size(), std::size_t{700} << 10);
    EXPECT_LT(largest, std::size_t{200} << 10);
  }
}

// Texts the one pass must leave to the marking pass: a "\r" that a removal
// may join with a "\n", and comments that one left-to-right pass does not
// remove; and texts it takes.
TEST(Differential, OnePassTakesOnlyTextsWhosePiecesLieInThem) {
  const struct {
    std::string_view css;
    bool taken;
  } rows[] = {
      {"a{b:c}\r\n", true},      {"a{b:c}/* x */d{e:f}", true},
      {"a{b:c}\r", false},       {"a{b:\rc}", false},
      {"a{b:\r\r\n\nc}", false}, {"a{b:\r/**/\nc}", false},
      {"/*/**/a{b:c}", false},   {"/**/*/a{b:c}", false},
  };
  for (const auto& row : rows) {
    for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
      EXPECT_EQ(GoesInOnePass(row.css, scan), row.taken)
          << ::testing::PrintToString(std::string(row.css));
    }
    EXPECT_EQ(Mismatch(std::string(row.css)), "")
        << ::testing::PrintToString(std::string(row.css));
  }
}

// The check before pieces walks the "/*" and "*/" of each block from its
// masks, and the bytes after the last whole block one at a time: every
// comment shape the one pass refuses or takes, alone and beside another
// opener, at every place across blocks, answers as the byte-by-byte check
// does at each width; and so do random texts of the bytes that matter.
TEST(Differential, OnePassCheckWalksCommentsAtEveryPlace) {
  const auto expectAlike = [](const std::string& css) {
    const bool expected = GoesInOnePass(css, ByteScan::Scalar);
    bool loneReturn = false;
    for (std::size_t r = css.find('\r'); r != std::string::npos;
         r = css.find('\r', r + 1)) {
      loneReturn = loneReturn || r + 1 == css.size() || css[r + 1] != '\n';
    }
    EXPECT_EQ(expected, CommentsGoInOnePass(css) && !loneReturn)
        << ::testing::PrintToString(css);
    for (const WindowWidth width : {WindowWidth::Sse2, WindowWidth::Avx2}) {
      if (!MachineHas(width)) continue;
      EXPECT_EQ(GoesInOnePass(css, ByteScan::Vector, width), expected)
          << ::testing::PrintToString(css);
    }
  };
  for (const std::string_view shape :
       {"/**/", "/*/", "*/*", "/*/**/", "/**/*/", "/* /* */", "/*a*/*/", "/* x",
        "*/", "/*/ */", "/**//**/", "/**/ /*", "*//*", "/*\r*/"}) {
    for (std::size_t at = 0; at <= 70; ++at) {
      for (const std::string_view second : {"", "/*", "*/"}) {
        std::string css(80, 'a');
        css.insert(at, shape);
        if (!second.empty()) css.insert(std::min(css.size(), at + 37), second);
        expectAlike(css);
      }
    }
  }
  std::mt19937 random(20261226);  // fixed, so every run checks the same texts
  std::uniform_int_distribution<int> length(0, 100);
  std::uniform_int_distribution<int> pick(0, 5);
  for (int n = 0; n < 20000; ++n) {
    std::string css;
    for (int left = length(random); left > 0; --left)
      css += "/*a\r\n/"[pick(random)];
    // Carriage returns only in one text of four, so that the comments decide
    // most of them.
    if (n % 4 != 0) std::erase(css, '\r');
    expectAlike(css);
  }
}

// The lone "\r" that a whole document's survey finds in the blocks it counts
// (each "\r" with the next block's first byte after it at a block's end) and
// in the bytes after them: a "\r" alone, and a "\r\n", at every position
// of texts across several blocks, and the bound it gives beside the one
// OnePassSizeBound gives; and the same "\r" as GoesInOnePass finds them at
// each width.
TEST(Differential, OnePassSurveyFindsEveryLoneReturn) {
  for (const std::size_t size :
       {std::size_t{15}, std::size_t{50}, std::size_t{100}}) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const bool lone : {true, false}) {
        std::string css;
        for (std::size_t i = 0; i < size; ++i) css += "a{b:c;}&,"[i % 9];
        css[at] = '\r';
        if (!lone && at + 1 < size) css[at + 1] = '\n';
        const bool expected = lone || at + 1 == size;
        for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
          for (const WindowWidth width :
               {WindowWidth::Sse2, WindowWidth::Avx2}) {
            if (!MachineHas(width)) continue;
            const OnePassSurvey survey = SurveyForOnePass(css, scan, width);
            EXPECT_EQ(survey.LoneReturn, expected)
                << ::testing::PrintToString(css);
            EXPECT_EQ(survey.SizeBound,
                      OnePassSizeBound(css, ByteScan::Scalar));
            EXPECT_EQ(GoesInOnePass(css, scan, width), !expected)
                << ::testing::PrintToString(css);
          }
        }
        EXPECT_EQ(Mismatch(css), "") << ::testing::PrintToString(css);
      }
    }
  }
  // Texts long enough that the byte counters are summed before they pass
  // 255, at either width: every byte counted, or every other.
  for (const std::string_view unit :
       {"{", ",", "<", "{};,&<>\"\x01", "a{b:c;}&,\r\n\x1F"}) {
    std::string css;
    while (css.size() < 20000) css += unit;
    for (const WindowWidth width : {WindowWidth::Sse2, WindowWidth::Avx2}) {
      if (!MachineHas(width)) continue;
      EXPECT_EQ(SurveyForOnePass(css, ByteScan::Vector, width).SizeBound,
                OnePassSizeBound(css, ByteScan::Scalar))
          << ::testing::PrintToString(std::string(unit));
    }
  }
}

// The short line writers against the general ones on texts of every length
// up to their longest, made of the bytes that cut, trim and escape a line:
// with plain as the one pass's windows give it (no byte that may need a
// look), and without it.
bool MayNeedLook(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n') || u >= 0x80 || c == '&' ||
        c == '<' || c == '>' || c == '"') {
      return true;
    }
  }
  return false;
}

std::string Lines(bool selectors, std::string_view text, bool plain,
                  bool shortly) {
  DocumentBuffer lines;
  if (selectors && shortly) PutShortSelectorLines(lines, text, plain);
  if (selectors && !shortly) PutSelectorLines(lines, text, ByteScan::Scalar);
  if (!selectors && shortly) PutShortPropertyLine(lines, text, plain);
  if (!selectors && !shortly) PutPropertyLine(lines, text, ByteScan::Scalar);
  return lines.Text.substr(0, lines.Used);
}

TEST(Differential, ShortLinesMatchTheGeneralWriters) {
  constexpr std::string_view kShapes[] = {
      ":",    ",",        " ", "  ", "a",  "bcdefgh", "\t",   "\n",
      "]]>",  "]]",       ">", "\"", "&",  "<",       "\x01", "\xEF\xBF\xBE",
      "\xEF", "\xC3\xA9", "|", ";",  "\f",
  };
  std::mt19937 random(20261226);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kShapes) - 1);
  int mismatches = 0;
  for (int round = 0; round < 30000 && mismatches < 5; ++round) {
    std::string text;
    const std::size_t size = round % (kLongestShortText + 1);
    while (text.size() < size) text += kShapes[pick(random)];
    text.resize(size);
    for (const bool selectors : {true, false}) {
      // The bytes after a text are read, never taken: here, separators.
      const std::string padded =
          text + std::string(kSlack, selectors ? ',' : ':');
      const std::string_view view = std::string_view(padded).substr(0, size);
      const std::string expected = Lines(selectors, view, false, false);
      for (const bool plain : {false, true}) {
        if (plain && MayNeedLook(text)) continue;
        if (Lines(selectors, view, plain, true) == expected) continue;
        ++mismatches;
        ADD_FAILURE() << (selectors ? "selector lines" : "property line")
                      << (plain ? ", plain," : "") << " differ for "
                      << ::testing::PrintToString(text);
      }
    }
  }
}

// The shapes a short line is cut and trimmed by, in selector texts and
// declarations as long as the short writers take and one byte longer, at
// every place in a 64-byte window: comments and line breaks next to ":" and
// ",", escapes, "|", empty pieces, a colon in a value, a trailing comma and
// ";}".
TEST(Differential, OnePassShortLinesAtEveryPlace) {
  constexpr std::string_view kShapes[] = {
      "a:b",
      " a : b ",
      "a:b:c",
      "a,b",
      "a, b ,",
      ",",
      ":",
      " ",
      "",
      "a/**/:b",
      "a:/* c */b",
      "a,/**/b",
      "a\r\n:b",
      "a:b\r\n",
      "x]]>y",
      "\"q\":\"r\"",
      "a>b:c&d",
      "a|b:c",
      "a;",
      ":a,",
      "a\xEF\xBF\xBE"
      "b:c",
  };
  int mismatches = 0;
  for (const std::string_view shape : kShapes) {
    for (const std::size_t words :
         {0, 1, 15, 16, 17, 31, 32, 47, 48, 62, 63, 64, 65}) {
      const std::string piece =
          std::string(shape) + std::string(words, 'w') + std::string(shape);
      for (std::size_t at = 0; at <= 64 && mismatches < 5; at += 3) {
        const std::string css = std::string(at, ' ') + piece + "{" + piece +
                                ";" + piece + ";}" + piece + "{" + piece + "}";
        const std::string way = Mismatch(css);
        if (way.empty()) continue;
        ++mismatches;
        ADD_FAILURE() << way << " differs from the reference for "
                      << ::testing::PrintToString(css);
      }
    }
  }
}

// The shapes where the pieces of the one pass are not the stylesheet's
// bytes as they lie, each where an earlier attempt or a first draft went
// wrong: a ";" dropped before "}" that leaves a selector text empty or of
// spaces only, a ";" kept before "{" and the marker, pieces cut by comments
// and line breaks, and a rule left open at the end after lines were written.
TEST(Differential, OnePassOnPiecesCutFromTheText) {
  for (const std::string_view css : {
           ";}b{c:d}",
           "  ;}b{c:d}",
           ";/* x */}b{c:d}",
           ";\r\n}b{c:d}",
           "a;{b:c}",
           "a;|b:c|",
           "a;;}b{c}",
           "a/* x */b{c/* y */d:e/**/f}",
           "a\r\nb{c\r\nd:e\r\nf;\r\n}",
           "  /* x */ a  {  b : c  }",
           "a{b:c}d{e:f",
           "a{b:c}d{e:f;g:h;",
           "a{b:c}d",
           "a{b:c}d/* open",
           "a{b:c /* open }",
       }) {
    EXPECT_EQ(Mismatch(std::string(css)), "")
        << ::testing::PrintToString(std::string(css));
  }
  // A piece longer than the pass gathers, ending within the bytes that the
  // vector loops read beyond a text: written byte by byte, a selector text
  // cut at its last comma that they can read beyond.
  const std::string run(5000, 's');
  for (const std::string& css :
       {run + "{}", run + ",{}", "," + run + "{}", "a," + run + ",b{}",
        "a{b:" + run + "}", "a{b:c;" + run + "}", run + ", " + run + " {}",
        GenerateFamily("many-selectors", 9000),
        GenerateFamily("many-declarations", 9000)}) {
    EXPECT_EQ(Mismatch(css), "") << ::testing::PrintToString(css.substr(0, 40));
  }
}

constexpr std::uint64_t kMersenne = kMersenneModulus;

// A copy whose closing "*/" holds the "*" and the "/" of two openers of a
// shared run that goes on after the copy ("/*/*/"), so that they leave the
// run from its middle; the smallest text found that does it.
// The openers of a copy's own "*/" leave a run that goes on after the copy:
// alone, and in rounds where two of them stand before a crowd.
TEST(CommentRemoval, CopyEndingInOpenersOfARunThatGoesOn) {
  for (const std::string& css : {std::string("/**//*/*/*b/*/**/*/"),
                                 GenerateFamily("dissolving-runs", 800)}) {
    for (const std::size_t runSize :
         {std::size_t{1}, std::size_t{2}, kSharedRunSize}) {
      EXPECT_EQ(StripCommentsRepeatedly(css, {runSize, kMersenne, false}),
                reference::StripComments(css))
          << "runs of " << runSize << " in " << css;
    }
  }
}

// Every slow family, small, under tunings that take its paths with few
// openers: the structures each family was built to strain must still give
// the text of the literal loop.
TEST(CommentRemoval, SmallPathologicalFamiliesMatchTheReference) {
  for (const PathologicalFamily& family : PathologicalFamilies()) {
    const std::string css = family.generate(900);
    const std::string expected = reference::StripComments(css);
    for (const CommentRemovalTuning& tuning :
         {CommentRemovalTuning{}, CommentRemovalTuning{1, kMersenne, false},
          CommentRemovalTuning{2, 7, true}}) {
      EXPECT_EQ(StripCommentsRepeatedly(css, tuning), expected)
          << family.name << ", runs of " << tuning.runSize << ", modulus "
          << tuning.hashModulus;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tunings, CommentRemovalUnderTuning,
    ::testing::Values(
        TuningRow{"Default", {kSharedRunSize, kMersenne, false}, 30000},
        TuningRow{"RunsOf1", {1, kMersenne, false}, 30000},
        TuningRow{"RunsOf2", {2, kMersenne, false}, 30000},
        TuningRow{"RunsOf1Modulus7", {1, 7, false}, 10000},
        TuningRow{"RunsOf2Modulus5", {2, 5, false}, 10000},
        TuningRow{"RunsOf3Modulus13", {3, 13, false}, 10000},
        TuningRow{"Modulus31", {kSharedRunSize, 31, false}, 10000},
        TuningRow{"RunsOf1AllCollide", {1, 1, false}, 10000},
        TuningRow{"RunsOf2AllCollide", {2, 1, false}, 10000},
        TuningRow{"AllCollide", {kSharedRunSize, 1, false}, 10000},
        TuningRow{"RunsOf1WidePositions", {1, kMersenne, true}, 10000},
        TuningRow{"RunsOf2Modulus7WidePositions", {2, 7, true}, 10000}),
    [](const ::testing::TestParamInfo<TuningRow>& row) {
      return std::string(row.param.name);
    });

}  // namespace

// The escaping of selectors, names and values against the reference with
// each byte that may need an escape at every position of a sixteen-byte
// block, alone and after another escape, in both scans.
TEST(Differential, EscapesAtEveryPositionOfABlock) {
  const std::string run(40, 'x');
  for (const std::string_view mark :
       {"]]>", "]>", "] ]>", ">", "&]]>", "]&]>", "]]>]]>", "\"]]>", "&", "\"",
        "\xEF\xBF\xBE", "\xEF\xBF", "\x01", "<"}) {
    for (std::size_t at = 0; at <= run.size(); ++at) {
      const std::string text =
          run.substr(0, at) + std::string(mark) + run.substr(at);
      // Also after a comment and line breaks, where the one pass looks at
      // the text again from the comment's end, and with the escape in the
      // other windows of 64 bytes.
      for (const std::string& css :
           {text + "{" + text + ":" + text + "}" + "a{b:" + text + "}",
            "/* c */" + text + "\r\n{" + text + ":" + text + ";\r\n" + run +
                run + ":" + text + "}/**/" + run + text + "{b:" + text + "}"}) {
        EXPECT_EQ(Mismatch(css), "") << ::testing::PrintToString(css);
      }
    }
    // Texts long enough for their escapes to be counted before they are
    // written, each escape taking the most room it can.
    std::string text;
    for (int n = 0; n < 300; ++n) text += mark;
    const std::string css = text + "{" + text + ":" + text + "}";
    const std::string expected = reference::ConvertStylesheet(css);
    for (const ByteScan scan : {ByteScan::Vector, ByteScan::Scalar}) {
      EXPECT_EQ(ConvertStylesheet(css, scan), expected)
          << (scan == ByteScan::Vector ? "vector" : "scalar") << " scan of "
          << ::testing::PrintToString(mark) << " 300 times";
    }
  }
}
