// The closers of the kept text, for the comment removal
// (docs/comment-removal.md): the positions of every kept "*" whose next kept
// character is "/", as bits in levels of 64-bit words, each bit of a level
// telling whether a word of the level below has a bit set, so that the
// first closer from a position takes O(log n / log 64) words. A removal
// clears the positions it removes and sets or clears the one before it,
// whose next kept character changed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvogen::impl {

struct CloserSet {
  static constexpr std::size_t kNoCloser = static_cast<std::size_t>(-1);
  std::vector<std::vector<std::uint64_t>> levels;  // 0: a bit per position

  explicit CloserSet(std::size_t size) {
    std::size_t bits = size + 1;
    do {
      bits = (bits + 63) / 64;
      levels.emplace_back(bits, 0);
    } while (bits > 1);
  }

  bool Has(std::size_t at) const {
    return (levels[0][at >> 6] >> (at & 63)) & 1;
  }

  void Set(std::size_t at) {
    for (auto& level : levels) {
      std::uint64_t& word = level[at >> 6];
      const bool had = word != 0;
      word |= std::uint64_t{1} << (at & 63);
      if (had) return;
      at >>= 6;
    }
  }

  void Clear(std::size_t at) {
    for (auto& level : levels) {
      std::uint64_t& word = level[at >> 6];
      word &= ~(std::uint64_t{1} << (at & 63));
      if (word != 0) return;
      at >>= 6;
    }
  }

  // The first closer at at or after it; kNoCloser if there is none.
  std::size_t NextFrom(std::size_t at) const {
    std::size_t level = 0;
    for (;; ++level) {
      if (level == levels.size()) return kNoCloser;
      const std::vector<std::uint64_t>& words = levels[level];
      if ((at >> 6) >= words.size()) return kNoCloser;
      const std::uint64_t bits =
          words[at >> 6] & (~std::uint64_t{0} << (at & 63));
      if (bits != 0) {
        at = (at & ~std::size_t{63}) +
             static_cast<std::size_t>(std::countr_zero(bits));
        break;
      }
      at = (at >> 6) + 1;  // the next word, as a bit of the level above
    }
    while (level-- > 0) {
      at = at * 64 +
           static_cast<std::size_t>(std::countr_zero(levels[level][at]));
    }
    return at;
  }
};

}  // namespace kelvogen::impl
