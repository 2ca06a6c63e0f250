// The scan for openers: each "/*" with the closer its comment ends at, where
// the opener's own "*" never starts its closer, and the key of its text.
#include "comments/modOpenerScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kelvogen::impl;

namespace {

TEST(OpenerScan, FindsEveryOpenerWithItsCloser) {
  struct Row {
    std::string text;
    std::vector<std::size_t> openers;  // positions, in text order
    std::vector<std::size_t> closers;  // kUnclosed: none
  } const rows[] = {
      {"a/**/b", {1}, {3}},
      {"/*/", {0}, {kUnclosed}},  // its "*" does not close it
      {"/*/*/", {0, 2}, {3, kUnclosed}},
      {"/* /*/", {0, 3}, {4, kUnclosed}},
      {"/* a /* b */ c */", {0, 5}, {10, 10}},
      {"*/ /* x", {3}, {kUnclosed}},
      {"/***/", {0}, {3}},
      {"//**//*", {1, 5}, {3, kUnclosed}},
      {"", {}, {}},
  };
  const TextHashing h = MakeTextHashing(kMersenneModulus, 42);
  for (const Row& row : rows) {
    std::vector<std::size_t> openers, closers;
    ScanOpeners(row.text, h,
                [&](std::size_t position, std::size_t closer, TextKey key) {
                  openers.insert(openers.begin(), position);
                  closers.insert(closers.begin(), closer);
                  if (closer == kUnclosed) return;
                  TextKey expected;
                  for (std::size_t at = position; at < closer + 2; ++at) {
                    expected.hash = Extend(h, expected.hash, row.text[at]);
                  }
                  EXPECT_EQ(key.length, closer + 2 - position) << row.text;
                  EXPECT_EQ(key.hash, expected.hash) << row.text;
                });
    EXPECT_EQ(openers, row.openers) << row.text;
    EXPECT_EQ(closers, row.closers) << row.text;
  }
}

}  // namespace
