// The order of the shared runs, for the comment removal
// (docs/comment-removal.md, lemma 4): runs are ordered by their members' keys
// read from the last member back, lexicographically as pairs of numbers, so
// that the runs that end like a comment's openers lie together and one search
// finds them all. It is a strict weak ordering for every input and every
// hash: wherever the keys are taken to tell the first difference, the texts
// are compared too. An entry keeps the keys that comparing it reads most; the
// run leaves the order before they change, so they are always current.
#pragma once

#include <algorithm>
#include <cstddef>

#include "modCommentKeys.h"

// The first depth below common at which two key sequences differ, or common,
// so that sequences are ordered as the lexicographic order of numbers. The
// members' texts nest, so texts that agree at a depth agree at every depth
// before it: the search takes that from the keys, with steps that double from
// the deep end, as runs that end alike mostly differ only near their first
// members, and then compares the texts at the depth before the one found
// (sameText). Only when that finds keys alike for different texts are the
// keys read one by one.
template <typename KeyA, typename KeyB, typename SameText>
std::size_t FirstDifference(const KeyA& a, const KeyB& b, std::size_t common,
                            const SameText& sameText) {
  std::size_t low = common;
  if (common != 0 && !SameKey(a(common - 1), b(common - 1))) {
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
  if (low == 0 || sameText(low - 1)) return low;
  std::size_t depth = 0;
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
  static constexpr std::size_t kKeptKeys = 3;  // of a run's last members
  // A run as ordered, with the keys it had when it was put in the order.
  struct Entry {
    Index run;
    std::size_t size;         // its members
    TextKey last[kKeptKeys];  // the last one first
    TextKey first;
  };
  // The first length openers of a comment, in text order.
  struct Openers {
    const TextKey* keys;
    const Index* positions;
    std::size_t length;
  };
  const Runs* runs;

  // The key of the member depth places before the run's last one.
  TextKey KeyAt(const Entry& run, std::size_t depth) const;
  bool operator()(const Entry& a, const Entry& b) const;
  // -1, 0 or 1 as the run comes before, with or after the openers. A run is
  // equivalent to openers whose keys its last members have, so the runs that
  // end like them lie together.
  int Compare(const Entry& run, const Openers& openers) const;
  bool operator()(const Entry& run, const Openers& openers) const;
  bool operator()(const Openers& openers, const Entry& run) const;
};

template <typename Index, typename Runs>
TextKey RunOrder<Index, Runs>::KeyAt(const Entry& run,
                                     std::size_t depth) const {
  if (depth < kKeptKeys) return run.last[depth];
  if (depth + 1 == run.size) return run.first;
  return runs->RunKeyAt(run.run, depth);
}

template <typename Index, typename Runs>
bool RunOrder<Index, Runs>::operator()(const Entry& a, const Entry& b) const {
  const auto keyA = [&](std::size_t depth) { return KeyAt(a, depth); };
  const auto keyB = [&](std::size_t depth) { return KeyAt(b, depth); };
  const std::size_t common = std::min(a.size, b.size);
  const auto sameText = [&](std::size_t depth) {
    return runs->SameText(runs->RunPositionAt(a.run, depth),
                          runs->RunPositionAt(b.run, depth),
                          KeyAt(a, depth).length);
  };
  const std::size_t depth = FirstDifference(keyA, keyB, common, sameText);
  if (depth < common) return KeyBefore(keyA(depth), keyB(depth));
  return a.size < b.size;
}

template <typename Index, typename Runs>
int RunOrder<Index, Runs>::Compare(const Entry& run,
                                   const Openers& openers) const {
  const auto keyRun = [&](std::size_t depth) { return KeyAt(run, depth); };
  const auto keyOpeners = [&](std::size_t depth) {
    return openers.keys[openers.length - 1 - depth];
  };
  const std::size_t common = std::min(run.size, openers.length);
  const auto sameText = [&](std::size_t depth) {
    return runs->SameText(runs->RunPositionAt(run.run, depth),
                          openers.positions[openers.length - 1 - depth],
                          KeyAt(run, depth).length);
  };
  const std::size_t depth =
      FirstDifference(keyRun, keyOpeners, common, sameText);
  if (depth < common) {
    return KeyBefore(keyRun(depth), keyOpeners(depth)) ? -1 : 1;
  }
  return run.size < openers.length ? -1 : 0;
}

template <typename Index, typename Runs>
bool RunOrder<Index, Runs>::operator()(const Entry& run,
                                       const Openers& openers) const {
  return Compare(run, openers) < 0;
}

template <typename Index, typename Runs>
bool RunOrder<Index, Runs>::operator()(const Openers& openers,
                                       const Entry& run) const {
  return Compare(run, openers) > 0;
}
