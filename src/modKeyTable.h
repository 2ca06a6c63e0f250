// A table from keys of comment texts to one value each, for the comment
// removal (docs/comment-removal.md).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "modCommentKeys.h"

// A value for each key of a set: open addressing with linear probing. A key
// without a value reads as kNone, and setting kNone frees its slot. Keys are
// told apart as pairs of numbers; what texts they stand for is not its
// concern.
template <typename Index>
struct KeyTable {
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  struct Slot {
    std::uint64_t hash;
    Index length;  // 0 marks a free slot
    Index value;
  };
  std::vector<Slot> slots = std::vector<Slot>(16, Slot{0, 0, kNone});
  std::size_t used = 0;

  std::size_t HomeOf(std::uint64_t hash, std::size_t length) const {
    return static_cast<std::size_t>(hash ^ (length * 0x9E3779B97F4A7C15u)) &
           (slots.size() - 1);
  }

  // The slot of a key, or the free one where it would go.
  std::size_t SlotOf(const TextKey& key) const {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = HomeOf(key.hash, key.length);
    while (slots[at].length != 0 &&
           !(slots[at].hash == key.hash && slots[at].length == key.length)) {
      at = (at + 1) & mask;
    }
    return at;
  }

  Index Find(const TextKey& key) const {
    const Slot& slot = slots[SlotOf(key)];
    return slot.length == 0 ? kNone : slot.value;
  }

  // Gives key the value, or none when value is kNone. Keys are never empty.
  void Set(const TextKey& key, Index value) {
    assert(key.length != 0);
    std::size_t at = SlotOf(key);
    if (slots[at].length == 0) {
      if (value == kNone) return;
      if (2 * (used + 1) > slots.size()) {
        std::vector<Slot> old(2 * slots.size(), Slot{0, 0, kNone});
        old.swap(slots);
        for (const Slot& slot : old) {
          if (slot.length != 0) {
            slots[SlotOf({slot.hash, slot.length})] = slot;
          }
        }
        at = SlotOf(key);
      }
      slots[at] = {key.hash, static_cast<Index>(key.length), value};
      ++used;
    } else if (value != kNone) {
      slots[at].value = value;
    } else {
      Free(at);
    }
  }

  // Frees a slot, moving later ones of the same probe sequence into the gap.
  void Free(std::size_t gap) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = (gap + 1) & mask; slots[at].length != 0;
         at = (at + 1) & mask) {
      const std::size_t home = HomeOf(slots[at].hash, slots[at].length);
      // Whether home lies cyclically in (gap, at]: then it stays.
      const bool stays =
          gap < at ? gap < home && home <= at : gap < home || home <= at;
      if (!stays) {
        slots[gap] = slots[at];
        gap = at;
      }
    }
    slots[gap].length = 0;
    --used;
  }
};
