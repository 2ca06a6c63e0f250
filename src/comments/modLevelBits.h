// A set of positions as bits in levels of 64-bit words, each bit of a level
// telling whether a word of the level below has a bit set, so that the next
// or the previous member from a position takes O(log n / log 64) words. The
// comment removal keeps its closers in one, the positions of every kept "*"
// whose next kept character is "/", and the numbers of the openers in the
// text in another, as those numbers follow text order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvogen::impl {

struct LevelBits {
  static constexpr std::size_t kNoBit = static_cast<std::size_t>(-1);
  std::vector<std::vector<std::uint64_t>> levels;  // 0: a bit per position

  explicit LevelBits(std::size_t size = 0) {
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

  // The first position in the set at at or after it; kNoBit if none. The
  // word of at is read first on its own, as steps between openers mostly
  // end there.
  std::size_t NextFrom(std::size_t at) const {
    const std::vector<std::uint64_t>& words = levels[0];
    if ((at >> 6) < words.size()) {
      const std::uint64_t bits =
          words[at >> 6] & (~std::uint64_t{0} << (at & 63));
      if (bits != 0) {
        return (at & ~std::size_t{63}) +
               static_cast<std::size_t>(std::countr_zero(bits));
      }
    }
    return NextFromLevels(at);
  }

  // The last position in the set at at or before it, at below the size;
  // kNoBit if none.
  std::size_t PreviousTo(std::size_t at) const {
    const std::uint64_t bits =
        levels[0][at >> 6] & (~std::uint64_t{0} >> (63 - (at & 63)));
    if (bits != 0) {
      return (at | 63) - static_cast<std::size_t>(std::countl_zero(bits));
    }
    return PreviousToLevels(at);
  }

 private:
  std::size_t NextFromLevels(std::size_t at) const {
    std::size_t level = 0;
    for (;; ++level) {
      if (level == levels.size()) return kNoBit;
      const std::vector<std::uint64_t>& words = levels[level];
      if ((at >> 6) >= words.size()) return kNoBit;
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

  std::size_t PreviousToLevels(std::size_t at) const {
    std::size_t level = 0;
    for (;; ++level) {
      if (level == levels.size()) return kNoBit;
      const std::uint64_t bits =
          levels[level][at >> 6] & (~std::uint64_t{0} >> (63 - (at & 63)));
      if (bits != 0) {
        at = (at | 63) - static_cast<std::size_t>(std::countl_zero(bits));
        break;
      }
      if ((at >> 6) == 0) return kNoBit;
      at = (at >> 6) - 1;  // the word before, as a bit of the level above
    }
    while (level-- > 0) {
      at = at * 64 + 63 -
           static_cast<std::size_t>(std::countl_zero(levels[level][at]));
    }
    return at;
  }
};

}  // namespace kelvogen::impl
