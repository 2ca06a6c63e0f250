// The set of positions in levels of bits: the next and the previous member
// from every position, against a plain list, for sets whose sizes fill one,
// two and three levels and end on and beside a word's edge, sparse and
// dense, after setting and clearing.
#include "comments/modLevelBits.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

using namespace kelvogen::impl;

namespace {

void ExpectSteps(const LevelBits& bits, const std::vector<bool>& in) {
  const std::size_t size = in.size();
  std::size_t previous = LevelBits::kNoBit;
  std::vector<std::size_t> next(size + 1, LevelBits::kNoBit);
  for (std::size_t at = size; at-- > 0;) {
    next[at] = in[at] ? at : next[at + 1];
  }
  for (std::size_t at = 0; at < size; ++at) {
    if (in[at]) previous = at;
    ASSERT_EQ(bits.Has(at), in[at]) << at << " of " << size;
    ASSERT_EQ(bits.NextFrom(at), next[at]) << at << " of " << size;
    ASSERT_EQ(bits.PreviousTo(at), previous) << at << " of " << size;
  }
  EXPECT_EQ(bits.NextFrom(size), LevelBits::kNoBit);
}

TEST(LevelBits, StepsToTheNextAndThePreviousMember) {
  std::mt19937_64 random(7);
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
        std::size_t{4096}, std::size_t{4097}, std::size_t{300000}}) {
    for (const unsigned in1000 : {1u, 30u, 990u}) {
      LevelBits bits(size);
      std::vector<bool> in(size, false);
      for (std::size_t at = 0; at < size; ++at) {
        if (random() % 1000 < in1000) {
          bits.Set(at);
          in[at] = true;
        }
      }
      ExpectSteps(bits, in);
      // Clearing half of them, the last and the first included.
      for (std::size_t at = 0; at < size; ++at) {
        if (in[at] && (at == 0 || at + 1 == size || random() % 2 == 0)) {
          bits.Clear(at);
          in[at] = false;
        }
      }
      ExpectSteps(bits, in);
    }
  }
}

}  // namespace
