// The keys of stretches of the kept text, for the comment removal
// (docs/comment-removal.md): a balanced tree over blocks of 64 original
// positions, each node holding the hash and the count of the kept characters
// of its span, so that the key of any kept stretch takes the two partial
// blocks at its ends and O(log n) nodes, however the removals have cut the
// text up. A removal refreshes the blocks it removed characters from and
// their ancestors.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modCommentKeys.h"
#include "modRemovedText.h"

namespace kelvogen::impl {

struct KeptHashes {
  static constexpr std::size_t kBlockBits = 6;  // a word of removed bits
  static constexpr std::size_t kLowPowerBits = 12;

  struct Node {
    std::uint64_t hash = 0;
    std::size_t count = 0;
  };

  TextHashing hashing;
  std::size_t leaves = 1;   // a power of two, at least the blocks
  std::vector<Node> nodes;  // 1 the root; leaves + b the block b
  // base^e is low[e % 2^12] * high[e / 2^12], so that combining two nodes
  // takes one multiplication for the power, with 4096 + n / 4096 + 2
  // numbers kept.
  std::vector<std::uint64_t> low, high;

  KeptHashes(const RemovedText& text, const TextHashing& h) : hashing(h) {
    const std::size_t blocks = (text.Size() >> kBlockBits) + 1;
    leaves = std::bit_ceil(blocks);
    nodes.resize(2 * leaves);
    low.resize(std::size_t{1} << kLowPowerBits);
    high.resize((text.Size() >> kLowPowerBits) + 2);
    low[0] = high[0] = 1 % h.modulus;
    for (std::size_t e = 1; e < low.size(); ++e) {
      low[e] = Multiply(h, low[e - 1], h.base);
    }
    const std::uint64_t step = Multiply(h, low.back(), h.base);
    for (std::size_t e = 1; e < high.size(); ++e) {
      high[e] = Multiply(h, high[e - 1], step);
    }
    for (std::size_t b = 0; b < blocks; ++b) nodes[leaves + b] = Block(text, b);
    for (std::size_t n = leaves; n-- > 1;) {
      nodes[n] = Join(nodes[2 * n], nodes[2 * n + 1]);
    }
  }

  std::uint64_t BasePowerOf(std::size_t exponent) const {
    return Multiply(hashing, low[exponent & (low.size() - 1)],
                    high[exponent >> kLowPowerBits]);
  }

  Node Join(const Node& front, const Node& back) const {
    return {Add(hashing, Multiply(hashing, front.hash, BasePowerOf(back.count)),
                back.hash),
            front.count + back.count};
  }

  // The kept characters from from through to, both in one block.
  Node Part(const RemovedText& text, std::size_t from, std::size_t to) const {
    Node part;
    for (std::size_t at = from; at <= to; ++at) {
      if (text.IsRemoved(at)) continue;
      part.hash = Extend(hashing, part.hash, text[at]);
      ++part.count;
    }
    return part;
  }

  Node Block(const RemovedText& text, std::size_t block) const {
    const std::size_t from = block << kBlockBits;
    if (from >= text.Size()) return {};
    const std::size_t last = from + (std::size_t{1} << kBlockBits) - 1;
    return Part(text, from, std::min(last, text.Size() - 1));
  }

  // Reads a block again after characters of it were removed.
  void Refresh(const RemovedText& text, std::size_t block) {
    std::size_t n = leaves + block;
    nodes[n] = Block(text, block);
    for (n /= 2; n >= 1; n /= 2)
      nodes[n] = Join(nodes[2 * n], nodes[2 * n + 1]);
  }

  // The key of the kept characters from from through to, from <= to.
  TextKey Key(const RemovedText& text, std::size_t from, std::size_t to) const {
    const std::size_t first = from >> kBlockBits;
    const std::size_t last = to >> kBlockBits;
    if (first == last) {
      const Node part = Part(text, from, to);
      return {part.hash, part.count};
    }
    Node front = Part(text, from, ((first + 1) << kBlockBits) - 1);
    Node back = Part(text, last << kBlockBits, to);
    // The whole blocks between, bottom up from both ends.
    for (std::size_t l = leaves + first + 1, r = leaves + last; l < r;
         l /= 2, r /= 2) {
      if ((l & 1) != 0) front = Join(front, nodes[l++]);
      if ((r & 1) != 0) back = Join(nodes[--r], back);
    }
    const Node all = Join(front, back);
    return {all.hash, all.count};
  }
};

}  // namespace kelvogen::impl
