// The invariant checker of the comment removal (docs/comment-removal.md,
// "Invariants"): recomputes every opener's closer and key from the text as
// it now stands and compares them, and how the openers and the shared runs
// are listed, with what a StrippedText holds. The removal calls it after the
// setup and after every removal under the build option
// KELVOGEN_CHECK_INVARIANTS; tests call it on structures they corrupt.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modCommentKeys.h"
#include "modOpenerScan.h"
#include "modStrippedText.h"

namespace kelvogen::impl {

// The work is a pass over the text per call, so only texts up to this size
// are checked.
inline constexpr std::size_t kCheckedSize = std::size_t{1} << 14;

// Thrown, never caught by the converter: it does no I/O of its own, and the
// runtime's end for an uncaught exception prints the difference found.
inline void RequireInvariant(bool holds, const char* what) {
  if (holds) return;
  throw std::logic_error(std::string("comment removal: ") + what);
}

// Whether what the order knows of the entries of set holds, by their keys:
// of those that name one reference, each agrees through its own figure with
// the one with the highest, as then every two agree through the fewer of
// theirs; and the same for the keys of the stretches known alike, and with
// the run named where its members are still those of an entry. For the
// checker below and the order's tests.
template <typename Order, typename Set>
bool KnownAlikeHolds(const Order& order, const Set& set) {
  using Entry = typename Order::Entry;
  using KnownStretches = typename Order::KnownStretches;
  std::unordered_map<std::uint64_t, const Entry*> highest;
  std::map<std::pair<std::uint64_t, std::size_t>, const Entry*> highestStretch;
  std::unordered_map<std::uint64_t, const Entry*> byMembers;
  for (const Entry& entry : set) {
    byMembers[entry.membersStamp] = &entry;
    const Entry*& found = highest[Order::ReferenceOf(entry)];
    if (found == nullptr || Order::AgreedOf(*found) < Order::AgreedOf(entry))
      found = &entry;
    const KnownStretches known = order.StretchesOf(entry);
    const Entry*& alike = highestStretch[{known.reference, known.shift}];
    if (alike == nullptr ||
        std::min(order.StretchesOf(*alike).agreed, alike->size - 1) <
            std::min(known.agreed, entry.size - 1)) {
      alike = &entry;
    }
  }
  for (const Entry& entry : set) {
    const Entry& other = *highest[Order::ReferenceOf(entry)];
    const std::size_t known = Order::KnownAlike(entry, other);
    for (std::size_t depth = 0; depth < known; ++depth) {
      if (!SameKey(order.KeyAt(entry, depth), order.KeyAt(other, depth)))
        return false;
    }
    const KnownStretches stretches = order.StretchesOf(entry);
    const Entry& alike =
        *highestStretch[{stretches.reference, stretches.shift}];
    const std::size_t stretch = order.KnownStretchesAlike(entry, alike);
    for (std::size_t depth = 1; depth <= stretch; ++depth) {
      if (!SameKey(order.runs->StretchKeyAt(entry.run, depth),
                   order.runs->StretchKeyAt(alike.run, depth)))
        return false;
    }
    const auto named = byMembers.find(stretches.reference);
    if (named == byMembers.end() || named->second->size <= stretches.shift)
      continue;
    const std::size_t through =
        std::min({stretches.agreed, entry.size - 1,
                  named->second->size - 1 - stretches.shift});
    for (std::size_t depth = 1; depth <= through; ++depth) {
      if (!SameKey(order.runs->StretchKeyAt(entry.run, depth),
                   order.runs->StretchKeyAt(named->second->run, depth,
                                            stretches.shift)))
        return false;
    }
  }
  return true;
}

// O4: the closers and the keys of stretches, read again. Every kept "*/"
// is in the set of closers and nothing else is, and every node of the tree
// of hashes holds the hash and the count of the kept characters of its span.
template <typename Index>
void CheckClosersAndHashes(const StrippedText<Index>& t) {
  const RemovedText& text = t.text;
  for (std::size_t at = 0; at < text.Size(); ++at) {
    RequireInvariant(
        t.closers.Has(at) == (!text.IsRemoved(at) && t.ClosesAt(at)),
        "the set of closers is wrong");
  }
  const KeptHashes& hashes = t.hashes;
  for (std::size_t n = hashes.nodes.size(); n-- > 1;) {
    const KeptHashes::Node& node = hashes.nodes[n];
    const KeptHashes::Node expected =
        n >= hashes.leaves
            ? hashes.Block(text, n - hashes.leaves)
            : hashes.Join(hashes.nodes[2 * n], hashes.nodes[2 * n + 1]);
    RequireInvariant(node.hash == expected.hash && node.count == expected.count,
                     "the tree of hashes is wrong");
  }
}

// Throws std::logic_error naming the first difference found.
template <typename Index>
void CheckInvariants(const StrippedText<Index>& t) {
  constexpr Index kNone = StrippedText<Index>::kNone;
  const RemovedText& text = t.text;
  if (text.Size() > kCheckedSize) return;
  std::string kept;
  std::vector<std::size_t> original;  // of each kept character
  for (std::size_t at = text.NextKept(0); at < text.Size();
       at = text.NextKept(at + 1)) {
    RequireInvariant(!text.IsRemoved(at),
                     "a removed character is walked as kept");
    kept += text[at];
    original.push_back(at);
  }
  std::size_t removed = 0;
  for (std::size_t at = 0; at < text.Size(); ++at) {
    removed += text.IsRemoved(at);
  }
  RequireInvariant(removed + kept.size() == text.Size(),
                   "a kept character is stepped over");

  // O1 to O3.
  struct Expected {
    std::size_t position, closer;
    TextKey key;
  };
  std::vector<Expected> expected;
  ScanOpeners(kept, t.hashing,
              [&](std::size_t position, std::size_t closer, TextKey key) {
                expected.push_back({position, closer, key});
              });
  std::reverse(expected.begin(), expected.end());
  const OpenerList<Index>& openers = t.openers;
  Index o = openers.First();
  for (const Expected& e : expected) {
    RequireInvariant(o != kNone, "an opener of the text is missing");
    const Opener<Index>& opener = openers[o];
    RequireInvariant(opener.position == original[e.position],
                     "an opener is held at the wrong position");
    const std::size_t closer = t.CloserOf(o);
    if (e.closer == kUnclosed) {
      RequireInvariant(closer == kNone, "an unclosed opener holds a closer");
    } else {
      RequireInvariant(closer == original[e.closer],
                       "an opener holds a wrong closer");
      RequireInvariant(SameKey(t.KeyOf(o), e.key),
                       "an opener holds a wrong key");
    }
    if (t.InRun(o)) {
      RequireInvariant(opener.closer == kNone,
                       "a member of a shared run holds a closer of its own");
      RequireInvariant(opener.keyPrevious == kNone && opener.keyNext == kNone,
                       "a member of a shared run is listed by its key");
    } else if (closer != kNone) {
      const TextKey key{opener.hash, opener.length};
      RequireInvariant(opener.keyPrevious == kNone
                           ? openers.FirstWithKey(key) == o
                           : openers[opener.keyPrevious].keyNext == o,
                       "an opener is not listed by its key");
      RequireInvariant(
          opener.keyNext == kNone || openers[opener.keyNext].keyPrevious == o,
          "the list of openers with a key is broken");
    }
    o = openers.Next(o);
  }
  RequireInvariant(o == kNone, "an opener is held that the text does not have");

  CheckClosersAndHashes(t);

  // R1 and R2.
  using Run = SharedRun<Index, StrippedText<Index>>;
  const auto& runs = t.runs;
  std::size_t members = 0;
  for (std::size_t number = 0; number < runs.all.size(); ++number) {
    const Run& run = runs[number];
    members += run.members.size();
    RequireInvariant(run.members.size() <= runs.largest,
                     "a shared run has more members than any had");
    for (std::size_t m = 0; m < run.members.size(); ++m) {
      const Index member = run.members[m];
      RequireInvariant(openers[member].run == number,
                       "a member does not know its shared run");
      RequireInvariant(m == 0 || openers.Next(run.members[m - 1]) == member,
                       "a shared run's members are not neighbours in text "
                       "order");
    }
    if (run.listed != Run::Listed::kNot) {
      RequireInvariant(!run.members.empty(), "a run without members is listed");
      RequireInvariant(SameKey(run.back, t.KeyOf(run.members.back())),
                       "a listed run's last member changed");
    }
    if (run.listed == Run::Listed::kWaiting) {
      RequireInvariant(
          run.waitingPrevious == kNone
              ? runs.waitingRuns.Find(run.back, runs.BackOf()) == number
              : runs[run.waitingPrevious].waitingNext == number,
          "a waiting run is not in the list of its last member's key");
      RequireInvariant(run.waitingNext == kNone ||
                           runs[run.waitingNext].waitingPrevious == number,
                       "a list of waiting runs is broken");
    }
    if (run.listed == Run::Listed::kOrdered) {
      const auto& entry = *run.place;
      RequireInvariant(entry.run == number &&
                           entry.size == run.members.size() &&
                           entry.membersStamp == run.membersStamp,
                       "an ordered run changed its members");
      for (std::size_t depth = 0; depth < entry.size; ++depth) {
        RequireInvariant(SameKey(runs.runOrder.key_comp().KeyAt(entry, depth),
                                 t.RunKeyAt(static_cast<Index>(number), depth)),
                         "an ordered run changed its keys");
      }
    }
  }
  RequireInvariant(members == runs.members,
                   "the shared runs' count of members is wrong");
  for (auto at = runs.runOrder.begin(); at != runs.runOrder.end(); ++at) {
    const auto after = std::next(at);
    RequireInvariant(
        after == runs.runOrder.end() || !runs.runOrder.key_comp()(*after, *at),
        "the shared runs are out of order");
  }
  RequireInvariant(KnownAlikeHolds(runs.runOrder.key_comp(), runs.runOrder),
                   "ordered runs are taken to agree where their keys do not");
}

}  // namespace kelvogen::impl
