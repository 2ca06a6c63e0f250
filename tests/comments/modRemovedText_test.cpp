// The text with removed stretches: what is kept, and stepping over stretches
// of every length encoding, also merged ones, with 4- and 8-byte lengths.
#include "comments/modRemovedText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kelvogen::impl;

namespace {

// Removes count kept characters from the kept character at start, and marks
// the stretch they join with the removed stretches beside them, as a removal
// of a comment does.
void RemoveKept(RemovedText& t, std::size_t start, std::size_t count) {
  std::size_t end = start;
  for (std::size_t at = start; count > 0; --count) {
    t.Remove(at);
    end = at;
    if (count > 1) at = t.NextKept(at + 1);
  }
  const std::size_t before =
      start == 0 ? kNothingKept : t.PreviousKept(start - 1);
  const std::size_t after = t.NextKept(end + 1);
  t.MarkStretch(before == kNothingKept ? 0 : before + 1, after - 1);
}

// The kept characters walked forward and back, one at a time.
std::pair<std::string, std::string> Walks(const RemovedText& t) {
  std::string forward, back;
  for (std::size_t at = t.NextKept(0); at < t.Size(); at = t.NextKept(at + 1)) {
    forward += t[at];
  }
  if (t.Size() > 0) {
    for (std::size_t at = t.PreviousKept(t.Size() - 1); at != kNothingKept;
         at = at == 0 ? kNothingKept : t.PreviousKept(at - 1)) {
      back.insert(back.begin(), t[at]);
    }
  }
  return {forward, back};
}

TEST(RemovedText, StepsOverStretchesOfEveryLength) {
  struct Row {
    const char* name;
    std::string text;
    // Removals in order: kept position where one starts, and how many.
    std::vector<std::pair<std::size_t, std::size_t>> removals;
    std::string kept;
  };
  const std::string digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  const Row rows[] = {
      {"four", "ab/**/cd", {{2, 4}}, "abcd"},
      {"nine at the start", "/*12345*/x", {{0, 9}}, "x"},
      {"ten at the end", "x/*123456*/", {{1, 10}}, "x"},
      {"seventeen", "<0123456789abcdefg>", {{1, 17}}, "<>"},
      {"eighteen", "<0123456789abcdefgh>", {{1, 18}}, "<>"},
      {"thirty-six", "<0123456789abcdefghijklmnopqrstuvwxyz>", {{1, 36}}, "<>"},
      {"everything", digits, {{0, 36}}, ""},
      // A stretch removed beside one removed before joins it.
      {"joined after", "a1234567890b", {{1, 4}, {1, 5}}, "a0b"},
      {"joined before", "a1234567890b", {{6, 4}, {1, 5}}, "a0b"},
      {"joined on both sides",
       "a1234xyzw5678b",
       {{1, 4}, {5, 4}, {1, 4}},
       "ab"},
      // A removal that spans kept characters and a stretch between them.
      {"across a stretch", "ab1234cd5678ef", {{2, 4}, {1, 3}}, "a5678ef"},
  };
  for (const bool wide : {false, true}) {
    for (const Row& row : rows) {
      RemovedText t(row.text, wide);
      for (const auto& [start, count] : row.removals) {
        // The kept position start, counted in kept characters.
        std::size_t at = t.NextKept(0);
        for (std::size_t n = 0; n < start; ++n) at = t.NextKept(at + 1);
        RemoveKept(t, at, count);
      }
      const auto [forward, back] = Walks(t);
      EXPECT_EQ(forward, row.kept) << row.name << (wide ? " wide" : "");
      EXPECT_EQ(back, row.kept) << row.name << (wide ? " wide" : "");
      EXPECT_EQ(t.KeptBefore(t.Size()), row.kept)
          << row.name << (wide ? " wide" : "");
      std::size_t removed = 0;
      for (std::size_t at = 0; at < t.Size(); ++at) removed += t.IsRemoved(at);
      EXPECT_EQ(removed, row.text.size() - row.kept.size()) << row.name;
    }
  }
}

TEST(RemovedText, ComparesTextsAcrossStretches) {
  // The same kept text "abcdefgh" twice, split by stretches at different
  // places, and once with its last character changed.
  const std::string text = "ab/**/cdefgh|abcd/*12345678*/efgh|ab/*1234*/cdefgX";
  for (const bool wide : {false, true}) {
    RemovedText t(text, wide);
    RemoveKept(t, text.find("/**/"), 4);
    RemoveKept(t, text.find("/*12345678*/"), 12);
    RemoveKept(t, text.find("/*1234*/"), 8);
    const std::size_t a = 0;
    const std::size_t b = text.find("|abcd") + 1;
    const std::size_t c = text.rfind("|ab") + 1;
    EXPECT_TRUE(t.SameText(a, b, 8));
    EXPECT_TRUE(t.SameText(b, a, 8));
    EXPECT_TRUE(t.SameText(a, c, 7));
    EXPECT_FALSE(t.SameText(a, c, 8));
    EXPECT_FALSE(t.SameText(b, c, 8));
    EXPECT_TRUE(t.SameText(a, a, 0));
  }
}

}  // namespace
