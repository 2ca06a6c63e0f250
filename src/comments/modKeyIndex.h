// The table from keys of comment texts to one value each, for the comment
// removal (docs/comment-removal.md): the openers by the keys of their texts,
// and the waiting shared runs by the keys of their last members. It keeps
// the values alone, as each knows its own key.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "modCommentKeys.h"

namespace kelvogen::impl {

// A value for each key of a set, for values that each stand for a key of
// their own, which keyOf(value) reads back, so that a slot holds the value
// alone: open addressing with linear probing. A key without a value reads as
// kNone, and setting kNone frees its slot. A key's value may only be
// replaced by another that stands for the same key, and a value's key must
// not change while it is in the table. Keys are told apart as pairs of
// numbers; what texts they stand for is not its concern.
template <typename Index>
struct KeyIndex {
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  std::vector<Index> slots = std::vector<Index>(16, kNone);  // kNone: free
  std::size_t used = 0;

  static std::size_t HomeOf(const TextKey& key, std::size_t mask) {
    return static_cast<std::size_t>(key.hash ^
                                    (key.length * 0x9E3779B97F4A7C15u)) &
           mask;
  }

  // The slot of a key, or the free one where it would go.
  template <typename KeyOf>
  std::size_t SlotOf(const TextKey& key, const KeyOf& keyOf) const {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = HomeOf(key, mask);
    while (slots[at] != kNone && !SameKey(keyOf(slots[at]), key)) {
      at = (at + 1) & mask;
    }
    return at;
  }

  template <typename KeyOf>
  Index Find(const TextKey& key, const KeyOf& keyOf) const {
    return slots[SlotOf(key, keyOf)];
  }

  // Gives key the value, which stands for it, or none when value is kNone.
  template <typename KeyOf>
  void Set(const TextKey& key, Index value, const KeyOf& keyOf) {
    assert(value == kNone || SameKey(keyOf(value), key));
    std::size_t at = SlotOf(key, keyOf);
    if (slots[at] == kNone) {
      if (value == kNone) return;
      if (2 * (used + 1) > slots.size()) {
        std::vector<Index> old(2 * slots.size(), kNone);
        old.swap(slots);
        const std::size_t mask = slots.size() - 1;
        for (const Index held : old) {
          if (held == kNone) continue;
          std::size_t to = HomeOf(keyOf(held), mask);
          while (slots[to] != kNone) to = (to + 1) & mask;
          slots[to] = held;
        }
        at = SlotOf(key, keyOf);
      }
      slots[at] = value;
      ++used;
    } else if (value != kNone) {
      slots[at] = value;
    } else {
      Free(at, keyOf);
    }
  }

  // Frees a slot, moving later ones of the same probe sequence into the gap.
  template <typename KeyOf>
  void Free(std::size_t gap, const KeyOf& keyOf) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = (gap + 1) & mask; slots[at] != kNone;
         at = (at + 1) & mask) {
      const std::size_t home = HomeOf(keyOf(slots[at]), mask);
      // Whether home lies cyclically in (gap, at]: then it stays.
      const bool stays =
          gap < at ? gap < home && home <= at : gap < home || home <= at;
      if (!stays) {
        slots[gap] = slots[at];
        gap = at;
      }
    }
    slots[gap] = kNone;
    --used;
  }
};

}  // namespace kelvogen::impl
