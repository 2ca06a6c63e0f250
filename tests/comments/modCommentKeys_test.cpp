// The key algebra against keys hashed directly from the texts, under the real
// modulus and under the small ones that tests degrade the removal with.
#include "comments/modCommentKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace kelvogen::impl;

namespace {

TextKey KeyOfText(const TextHashing& h, std::string_view text) {
  TextKey key;
  for (const char c : text) key.hash = Extend(h, key.hash, c);
  key.length = text.size();
  return key;
}

std::vector<TextHashing> Hashings() {
  return {MakeTextHashing(kMersenneModulus, 0x243F6A8885A308D3u),
          MakeTextHashing(kMersenneModulus, DrawHashSeed()),
          MakeTextHashing(31, 12345),
          MakeTextHashing(7, 3),
          MakeTextHashing(5, 0),
          MakeTextHashing(1, 99)};
}

void ExpectKey(const TextKey& got, const TextKey& expected,
               const std::string& what) {
  EXPECT_EQ(got.length, expected.length) << what;
  EXPECT_EQ(got.hash, expected.hash) << what;
}

TEST(CommentKeys, BaseHasItsInverse) {
  for (const std::uint64_t modulus :
       {std::uint64_t{5}, std::uint64_t{7}, std::uint64_t{13},
        std::uint64_t{31}, kMersenneModulus}) {
    for (const std::uint64_t seed : {0u, 1u, 2u, 977u}) {
      const TextHashing h = MakeTextHashing(modulus, seed);
      EXPECT_GE(h.base, 2u) << modulus;
      EXPECT_LE(h.base, modulus - 2) << modulus;
      EXPECT_EQ(Multiply(h, h.base, h.inverse), 1u) << modulus;
      EXPECT_EQ(Multiply(h, BasePower(h, 9), BasePower(h, -9)), 1u) << modulus;
    }
  }
}

TEST(CommentKeys, ModulusOneHashesEveryTextAlike) {
  const TextHashing h = MakeTextHashing(1, 5);
  for (const std::string_view text : {"", "/**/", "/* a */", "\xff\x01"}) {
    EXPECT_EQ(KeyOfText(h, text).hash, 0u);
  }
}

// A removal replaces what an opener's comment text loses at its end by what
// it gains: shorter, longer and as long, with the change composed over
// several removals as the shared runs compose it.
TEST(CommentKeys, ChangesAgreeWithTheTexts) {
  struct Row {
    std::string_view front, lost, gained;
  } const rows[] = {
      {"/* a ", "/*x*/", "*/"},
      {"/* a ", "/", "/*y*/ b */"},
      {"/*", "*/", "*/"},
      {"/*/", "*/", "/**/ */"},
      {"", "/", "/"},
      {"/* long front of the comment text ", "*/", "*/*/*/*/*/*/*/*/"},
  };
  for (const TextHashing& h : Hashings()) {
    for (const Row& row : rows) {
      const std::string what =
          std::string(row.front) + "|" + std::string(row.lost) + "|" +
          std::string(row.gained) + " modulus " + std::to_string(h.modulus);
      const std::string before = std::string(row.front) + std::string(row.lost);
      const std::string after =
          std::string(row.front) + std::string(row.gained);
      const TextChange change =
          ChangeOf(h, KeyOfText(h, row.lost), KeyOfText(h, row.gained));
      ExpectKey(Apply(h, change, KeyOfText(h, before)), KeyOfText(h, after),
                what);
      EXPECT_EQ(Unapply(h, change, KeyOfText(h, after).hash),
                KeyOfText(h, before).hash)
          << what;
      ExpectKey(Concatenate(h, KeyOfText(h, row.front), KeyOfText(h, row.lost)),
                KeyOfText(h, before), what);

      // A second removal on the changed text, then both as one change.
      const std::string later = after + "/*z*/";
      const TextChange second =
          ChangeOf(h, KeyOfText(h, row.gained), KeyOfText(h, "/*z*/"));
      const TextChange both = Compose(h, change, second);
      const std::string twice = std::string(row.front) + "/*z*/";
      ExpectKey(Apply(h, both, KeyOfText(h, before)), KeyOfText(h, twice),
                what);
      EXPECT_EQ(Unapply(h, both, KeyOfText(h, twice).hash),
                KeyOfText(h, before).hash)
          << what;
    }
  }
}

TEST(CommentKeys, KeysOrderAsPairsOfNumbers) {
  const TextKey a{5, 4}, b{1, 6}, c{9, 6};
  EXPECT_TRUE(KeyBefore(a, b));  // the length decides first
  EXPECT_TRUE(KeyBefore(b, c));
  EXPECT_FALSE(KeyBefore(c, b));
  EXPECT_FALSE(KeyBefore(b, b));
  EXPECT_TRUE(SameKey(b, TextKey{1, 6}));
  EXPECT_FALSE(SameKey(b, c));
}

}  // namespace
