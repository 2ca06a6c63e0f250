// The text primitives: the exact pass, piece and position semantics that
// decide the shape of every document.
#include "modText.h"

#include <gtest/gtest.h>

using namespace kelvogen::impl;

namespace {

constexpr auto kBinary = CompareMode::BinaryCompare;
constexpr auto kText = CompareMode::TextCompare;

struct ReplaceCase {
  std::string_view text, find, replacement;
  CompareMode mode;
  std::string_view expected;
};

TEST(ReplaceAll, Table) {
  const ReplaceCase cases[] = {
      // one pass, matches never overlap
      {"aaa", "aa", "b", kBinary, "ba"},
      {"aaaa", "aa", "b", kBinary, "bb"},
      // a match formed by a removal is left for a later pass
      {"\r\r\n\n", "\r\n", "", kBinary, "\r\n"},
      {";;}", ";}", "}", kBinary, ";}"},
      // replacement text is never examined again
      {"ab", "a", "aa", kBinary, "aab"},
      // letter case only under TextCompare, and only for letters
      {"Main.CSS", ".css", ".xml", kText, "Main.xml"},
      {"Main.CSS", ".css", ".xml", kBinary, "Main.CSS"},
      {"a.Css.cSS", ".css", ".xml", kText, "a.xml.xml"},
      {"x[CSS", "[css", "!", kText, "x!"},
      {"\xC9", "\xE9", "e", kText, "\xC9"},
      // nothing to find or nothing to search
      {"abc", "", "x", kBinary, "abc"},
      {"", "a", "x", kBinary, ""},
      {"abc", "abcd", "x", kText, "abc"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement, c.mode), c.expected)
        << "text \"" << c.text << "\" find \"" << c.find << "\"";
  }
}

// The in-place form must give exactly what ReplaceAll gives under
// BinaryCompare, and say whether the text changed.
TEST(ReplaceAllInPlace, AgreesWithReplaceAll) {
  const struct {
    std::string_view text, find, replacement;
    bool changed;
  } cases[] = {
      {"aaa", "aa", "b", true},        // shorter, matches never overlap
      {"\r\r\n\n", "\r\n", "", true},  // a match formed by removal stays
      {";;}", ";}", "}", true},
      {"a{b}c", "{", "|", true},         // same length
      {"xx", "x", "x", false},           // a match replaced by itself
      {"abc", "x", "", false},           // no match
      {"ab", "a", "aa", true},           // longer: falls back to a copy
      {"abab", "ab", "", true},          // everything removed
      {"\r\nab\r\n", "\r\n", "", true},  // at both ends
      {"abc", "", "x", false},
      {"", "a", "", false},
  };
  for (const auto& c : cases) {
    std::string text(c.text);
    const bool changed = ReplaceAllInPlace(text, c.find, c.replacement);
    EXPECT_EQ(text, ReplaceAll(c.text, c.find, c.replacement, kBinary))
        << "text \"" << c.text << "\" find \"" << c.find << "\"";
    EXPECT_EQ(changed, c.changed) << "text \"" << c.text << "\"";
  }
}

struct SplitCase {
  std::string_view text;
  std::vector<std::string_view> expected;
};

TEST(SplitText, Table) {
  const SplitCase cases[] = {
      {"", {}},  // no pieces at all, not one empty piece
      {"a", {"a"}},    {"a||b", {"a", "", "b"}},    {"|a|", {"", "a", ""}},
      {"|", {"", ""}}, {" a | b ", {" a ", " b "}},  // pieces are not trimmed
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitText(c.text, '|'), c.expected)
        << "text \"" << c.text << "\"";
  }
}

TEST(TrimSpaces, RemovesOnlySpaces) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  h1  ", "h1"}, {"\th1 ", "\th1"}, {"a b", "a b"},
      {"   ", ""},      {"", ""},          {" \r\n ", "\r\n"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(TrimSpaces(text), expected) << "text \"" << text << "\"";
  }
}

TEST(FindText, OneBasedPositions) {
  struct Case {
    std::size_t start;
    std::string_view text, find;
    std::size_t expected;
  };
  const Case cases[] = {
      {1, "a/*b", "/*", 2}, {3, "/*/", "*/", 0}, {1, "abc", "x", 0},
      {2, "*/*/", "*/", 3}, {4, "abc", "c", 0},  {3, "abc", "c", 3},
      {1, "abc", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.start, c.text, c.find), c.expected)
        << "start " << c.start << " text \"" << c.text << "\"";
  }
}

TEST(MidText, CutsWhatRemains) {
  EXPECT_EQ(MidText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidText("abc", 2, 10), "bc");
  EXPECT_EQ(MidText("abc", 4, 1), "");
}

TEST(LowerCase, FoldsAToZOnly) {
  EXPECT_EQ(LowerCase("C:\\Styles\\Main.XML"), "c:\\styles\\main.xml");
  EXPECT_EQ(LowerCase("\xC3\x89[@Z]"), "\xC3\x89[@z]");  // É stays
}

}  // namespace
