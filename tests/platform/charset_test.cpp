// Narrow text decoding: strict UTF-8 passes untouched, everything else is
// read as Windows-1252.
#include "Charset.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace kelvogen::impl;

namespace {

TEST(IsStrictUtf8, Table) {
  const std::pair<std::string_view, bool> cases[] = {
      {"plain ascii", true},
      {"caf\xC3\xA9", true},
      {"\xEF\xBB\xBF"
       "a",
       true},                           // byte-order mark
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
      {"\xE2\x82\xAC", true},           // euro sign
      {"caf\xE9", false},               // Windows-1252 e acute
      {"\xC0\xAF", false},              // overlong "/"
      {"\xE0\x80\xAF", false},          // overlong "/"
      {"\xF0\x80\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},          // surrogate U+D800
      {"\xF4\x90\x80\x80", false},      // U+110000
      {"\xC3", false},                  // cut short
      {"\xE2\x82", false},              // cut short
      {"\x80", false},                  // stray continuation byte
      {"\xF8\x88\x80\x80\x80", false},  // five-byte form
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(IsStrictUtf8(bytes), expected) << ::testing::PrintToString(bytes);
  }
}

// The ASCII before a byte is skipped a block at a time, at either width:
// what follows it must be checked wherever in a block, or after how many
// blocks, it comes.
TEST(IsStrictUtf8, EveryPlaceAfterAscii) {
  const std::pair<std::string_view, bool> tails[] = {
      {"\xC3\xA9", true},
      {"\xE9", false},
      {"\xE2\x82", false},
      {"\x80", false},
      {"\xF0\x9F\x98\x80", true}};
  for (std::size_t before = 0; before <= 200; ++before) {
    for (const auto& [tail, expected] : tails) {
      for (const std::size_t after : {0, 1, 70}) {
        const std::string bytes = std::string(before, 'a') + std::string(tail) +
                                  std::string(after, 'b');
        for (const AsciiSkip skip : {AsciiSkip::Widest, AsciiSkip::Narrow}) {
          EXPECT_EQ(IsStrictUtf8(bytes, skip), expected)
              << before << " " << ::testing::PrintToString(tail) << " "
              << after;
        }
      }
    }
  }
}

TEST(DecodeNarrowText, Table) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},              // UTF-8 stays
      {"\xEF\xBB\xBFh1", "\xEF\xBB\xBFh1"},        // so does its mark
      {"caf\xE9", "caf\xC3\xA9"},                  // Windows-1252 e acute
      {"\x80", "\xE2\x82\xAC"},                    // euro sign
      {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // curly quotes
      {"\x81\x8D\x8F\x90\x9D",                     // undefined: same number
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},
      // one bad byte makes the whole file Windows-1252
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(DecodeNarrowText(std::string(bytes)), expected)
        << ::testing::PrintToString(bytes);
  }
}

}  // namespace
