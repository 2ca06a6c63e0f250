// The converter against the literal reference on many small generated
// stylesheets, built from the tokens that decide comment removal, line
// breaks and the cut into rules.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "GeneratedStylesheets.h"
#include "Reference.h"
#include "modComments.h"
#include "modMain.h"
#include "modMarking.h"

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
// single pass cannot do it) and with shared runs made as small as possible,
// so that removals inside crowds of openers are met in short texts too. The
// second alphabet builds crowds of openers that end alike and differ further
// in, with comments that end like them, so that runs are told apart deep in.
TEST(Differential, CommentRemovalWithSharedRunsMatchesTheReference) {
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
    for (int round = 0; round < 30000 && mismatches < 5; ++round) {
      std::string css = "/*/**/";  // an opener inside a comment
      for (int n = length(random); n > 0; --n)
        css += alphabet.tokens[pick(random)];
      const std::string expected = reference::StripComments(css);
      for (const std::size_t runSize :
           {std::size_t{1}, std::size_t{2}, kSharedRunSize}) {
        const std::string stripped = StripCommentsRepeatedly(css, runSize);
        if (stripped != expected) {
          ++mismatches;
          ADD_FAILURE() << "run size " << runSize
                        << " differs: " << ::testing::PrintToString(css)
                        << "\n  stripped " << ::testing::PrintToString(stripped)
                        << "\n  expected "
                        << ::testing::PrintToString(expected);
        }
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

}  // namespace
