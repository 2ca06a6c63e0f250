// The order of the shared runs, for the comment removal
// (docs/comment-removal.md, lemma 4): runs are ordered by their members' keys
// read from the last member back, lexicographically as pairs of numbers, so
// that the runs that end like a comment's openers lie together and one search
// finds them all. It is a strict weak ordering for every input and every
// hash: wherever the keys are taken to tell the first difference, the texts
// before it are compared too, or the keys before it are read one by one
// where the texts are long. The comparison reads and writes nothing but the
// keys and texts of the two sides. An entry keeps the keys that comparing it
// reads most; the run leaves the order before they change, so they are
// always current.
#pragma once

#include <algorithm>
#include <cstddef>

#include "modCommentKeys.h"

namespace kelvogen::impl {

// About what one key costs to read against one character to compare.
inline constexpr std::size_t kCharactersPerKeyRead = 16;

// The first depth below common at which two key sequences differ, or common,
// so that sequences are ordered as the lexicographic order of numbers. The
// members' texts nest, so texts that agree at a depth agree at every depth
// before it: the search takes that from the keys, with steps that double
// from the deep end, as runs that end alike mostly differ only near their
// first members, and then has the texts at the depth before the one found
// compared (sameText(depth)). When that finds keys alike for different
// texts, or when the texts are long, the keys are read one by one.
template <typename KeyA, typename KeyB, typename SameText>
std::size_t FirstDifference(const KeyA& a, const KeyB& b, std::size_t common,
                            const SameText& sameText) {
  if (common == 0) return 0;
  // Most sequences compared differ at once, at their last members.
  if (!SameKey(a(0), b(0))) return 0;
  std::size_t low = common;
  if (!SameKey(a(common - 1), b(common - 1))) {
    low = 0;
    std::size_t high = common - 1;  // a depth where they differ
    for (std::size_t step = 1; step <= high; step *= 2) {
      if (SameKey(a(high - step), b(high - step))) {
        low = high - step + 1;
        break;
      }
      high -= step;
    }
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (SameKey(a(middle), b(middle))) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
  }
  // Keys are compared one by one instead where that reads far fewer
  // numbers than the texts hold characters: each member's text is longer
  // than the one after it, so the scan never reads more keys than the
  // comparison would read characters, and it finds the first difference
  // whatever the keys hash.
  if (a(low - 1).length < kCharactersPerKeyRead * low && sameText(low - 1)) {
    return low;
  }
  std::size_t depth = 1;
  while (depth < common && SameKey(a(depth), b(depth))) ++depth;
  return depth;
}

// Orders the entries of shared runs, and compares them with the keys of a
// comment's openers read the same way. Runs reads what the entries do not
// keep: RunKeyAt(run, depth) and RunPositionAt(run, depth), the key and the
// position of the member depth places before the run's last one, and
// SameText(a, b, length), whether the kept texts from a and b agree for
// length characters.
template <typename Index, typename Runs>
struct RunOrder {
  using is_transparent = void;
  // The keys kept of a run's last members and of its first ones, which the
  // search from the deep end reads first.
  static constexpr std::size_t kKeptKeys = 3;
  static constexpr std::size_t kKeptFirstKeys = 2;
  // A run as ordered, with the keys it had when it was put in the order.
  struct Entry {
    Index run;
    std::size_t size;               // its members
    TextKey last[kKeptKeys];        // the last one first
    TextKey first[kKeptFirstKeys];  // the first one first
  };
  // The first length openers of a comment, in text order.
  struct Openers {
    const TextKey* keys;
    const Index* positions;
    std::size_t length;
  };

  const Runs* runs;

  // The entry of a run of size members, with the keys it has now.
  Entry EntryOf(Index run, std::size_t size) const {
    Entry entry{run, size, {}, {}};
    for (std::size_t depth = 0; depth < std::min(size, kKeptKeys); ++depth) {
      entry.last[depth] = runs->RunKeyAt(run, depth);
    }
    for (std::size_t m = 0; m < std::min(size, kKeptFirstKeys); ++m) {
      entry.first[m] = runs->RunKeyAt(run, size - 1 - m);
    }
    return entry;
  }

  // The key of the member depth places before the run's last one.
  TextKey KeyAt(const Entry& run, std::size_t depth) const {
    if (depth < kKeptKeys) return run.last[depth];
    if (depth + kKeptFirstKeys >= run.size)
      return run.first[run.size - 1 - depth];
    return runs->RunKeyAt(run.run, depth);
  }

  bool operator()(const Entry& a, const Entry& b) const {
    const auto keyA = [&](std::size_t depth) { return KeyAt(a, depth); };
    const auto keyB = [&](std::size_t depth) { return KeyAt(b, depth); };
    const auto sameText = [&](std::size_t depth) {
      return runs->SameText(runs->RunPositionAt(a.run, depth),
                            runs->RunPositionAt(b.run, depth),
                            KeyAt(a, depth).length);
    };
    const std::size_t common = std::min(a.size, b.size);
    const std::size_t depth = FirstDifference(keyA, keyB, common, sameText);
    if (depth < common) return KeyBefore(keyA(depth), keyB(depth));
    return a.size < b.size;
  }

  // -1, 0 or 1 as the run comes before, with or after the openers. A run is
  // equivalent to openers whose keys its last members have, so the runs that
  // end like them lie together.
  int Compare(const Entry& run, const Openers& openers) const {
    const auto keyRun = [&](std::size_t depth) { return KeyAt(run, depth); };
    const auto keyOpeners = [&](std::size_t depth) {
      return openers.keys[openers.length - 1 - depth];
    };
    const auto sameText = [&](std::size_t depth) {
      return runs->SameText(runs->RunPositionAt(run.run, depth),
                            openers.positions[openers.length - 1 - depth],
                            KeyAt(run, depth).length);
    };
    const std::size_t common = std::min(run.size, openers.length);
    const std::size_t depth =
        FirstDifference(keyRun, keyOpeners, common, sameText);
    if (depth < common) {
      return KeyBefore(keyRun(depth), keyOpeners(depth)) ? -1 : 1;
    }
    return run.size < openers.length ? -1 : 0;
  }
  bool operator()(const Entry& run, const Openers& openers) const {
    return Compare(run, openers) < 0;
  }
  bool operator()(const Openers& openers, const Entry& run) const {
    return Compare(run, openers) > 0;
  }
};

}  // namespace kelvogen::impl
