// The order of the shared runs, for the comment removal
// (docs/comment-removal.md, lemma 4): runs are ordered by their members' keys
// read from the last member back, lexicographically as pairs of numbers, so
// that the runs that end like a comment's openers lie together and one search
// finds them all. It is a strict weak ordering for every input and every
// hash: wherever the keys are taken to tell the first difference, the texts
// are compared too, beyond what earlier comparisons found of the keys, or the
// keys before it are read one by one where the texts are long. An entry
// keeps the keys that comparing it reads most; the run leaves the order
// before they change, so they are always current.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "modCommentKeys.h"

namespace kelvogen::impl {

// About what one key costs to read against one character to compare.
inline constexpr std::size_t kCharactersPerKeyRead = 16;

// The first depth below common at which two key sequences differ, or common,
// so that sequences are ordered as the lexicographic order of numbers, where
// the keys are known to agree at every depth below known. The members'
// texts nest, so texts that agree at a depth agree at every depth before it:
// the search takes that from the keys, with steps that double from the deep
// end, as runs that end alike mostly differ only near their first members,
// and then has the texts at the depth before the one found compared
// (sameText(depth, known), which need only compare what that text holds
// beyond the one at known - 1, as the keys from there on agree), unless
// known already reaches it. When that finds keys alike for different texts,
// or when the texts are long, the keys are read one by one. Either way the
// keys agree at every depth below the one returned.
template <typename KeyA, typename KeyB, typename SameText>
std::size_t FirstDifference(const KeyA& a, const KeyB& b, std::size_t common,
                            std::size_t known, const SameText& sameText) {
  // Most sequences compared differ at once, at their last members.
  if (common != 0 && known == 0 && !SameKey(a(0), b(0))) return 0;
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
  if (low <= known) return low;
  // Keys are compared one by one instead where that reads far fewer
  // numbers than the texts hold characters: each member's text is longer
  // than the one after it, so the scan never reads more keys than the
  // comparison would read characters, and it finds the first difference
  // whatever the keys hash.
  const std::size_t characters =
      a(low - 1).length - (known == 0 ? 0 : a(known - 1).length);
  if (characters < kCharactersPerKeyRead * (low - known) &&
      sameText(low - 1, known)) {
    return low;
  }
  std::size_t depth = known;
  while (depth < common && SameKey(a(depth), b(depth))) ++depth;
  return depth;
}

// Orders the entries of shared runs, and compares them with the keys of a
// comment's openers read the same way. Runs reads what the entries do not
// keep: RunKeyAt(run, depth) and RunPositionAt(run, depth), the key and the
// position of the member depth places before the run's last one, and
// SameText(a, b, length), whether the kept texts from a and b agree for
// length characters; and for the checker StretchKeyAt(run, depth, shift),
// the key of the text from the member shift + depth places before the last
// one up to the one shift places before it.
//
// What comparing finds of the keys is kept, as finding it may cost a key
// per depth: each entry has a stamp of its own, and may name the stamp of
// another entry, its reference, with the depths through which their keys
// were found alike. The keys of an ordered run do not change, and keys
// alike are numbers alike, so entries that name the same reference agree
// with each other through the fewer of their two figures, even when the
// reference has left the order; only what lies beyond is compared. A stamp
// is never given twice, so a run that changed and comes back is a new
// entry. The figures only spare comparisons: the order is that of the keys,
// whatever they hold.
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
    std::uint64_t stamp;            // not 0, and given to no other entry
    std::uint64_t membersStamp;     // of its members (below)
    // The reference and the depths through which the keys agree with it:
    // its own stamp and size until it finds another, so that comparing
    // reads them without a test.
    mutable std::uint64_t reference;
    mutable std::size_t agreed;
  };
  // The first length openers of a comment, in text order, and what
  // comparing them with runs found, as for an entry (but never their own
  // reference). Where they are the first members of a run, membersStamp and
  // membersSize are that run's, so that what is known of its stretches
  // speaks of theirs too (StretchesOf); 0 where they are not.
  struct Openers {
    const TextKey* keys;
    const Index* positions;
    std::size_t length;
    mutable std::uint64_t reference = 0;
    mutable std::size_t agreed = 0;
    std::uint64_t membersStamp = 0;
    std::size_t membersSize = 0;
  };
  // What is known of the keys of a run's stretches: the text from the
  // member depth places before its last one up to that last one. A
  // member's key is its stretch's followed by the last member's, so where
  // the last members' keys agree, so do the members' keys as far as their
  // stretches' do, and where the members' keys agree, so do the stretches'
  // (the base of the hash has an inverse). Stretches change only with the
  // members, not when the run's closer moves, so this is kept by a stamp
  // that the run's members get anew whenever they change, and carried over
  // when they change at one end only. The keys of the stretches through
  // depth agreed equal those of the run whose members had the stamp
  // reference, as they stood then, without its last shift members.
  struct KnownStretches {
    std::uint64_t reference = 0;
    std::size_t shift = 0;
    std::size_t agreed = 0;
  };
  using StretchTable = std::unordered_map<std::uint64_t, KnownStretches>;
  enum class MembersChange : unsigned char { kOther, kFront, kLastDropped };

  const Runs* runs;
  // Outlives the entries; none in tests that leave it out.
  StretchTable* stretches = nullptr;

  // The entry of a run of size members, with the keys it has now.
  Entry EntryOf(Index run, std::size_t size, std::uint64_t stamp,
                std::uint64_t membersStamp) const;
  // Carries what is known of the stretches of members that had stamp before
  // and size before members over to the stamp after, where they changed as
  // change says and are now size many.
  static void MembersChanged(StretchTable& table, std::uint64_t before,
                             std::size_t sizeBefore, std::uint64_t after,
                             std::size_t size, MembersChange change);
  // The key of the member depth places before the run's last one.
  TextKey KeyAt(const Entry& run, std::size_t depth) const;
  bool operator()(const Entry& a, const Entry& b) const;
  // -1, 0 or 1 as the run comes before, with or after the openers. A run is
  // equivalent to openers whose keys its last members have, so the runs that
  // end like them lie together.
  int Compare(const Entry& run, const Openers& openers) const;
  bool operator()(const Entry& run, const Openers& openers) const;
  bool operator()(const Openers& openers, const Entry& run) const;

  // An entry's reference and the depths through which it agrees with it.
  static std::uint64_t ReferenceOf(const Entry& run) { return run.reference; }
  static std::size_t AgreedOf(const Entry& run) { return run.agreed; }
  // The depths through which the keys of a and b are known to agree.
  static std::size_t KnownAlike(const Entry& a, const Entry& b) {
    if (ReferenceOf(a) != ReferenceOf(b)) return 0;
    return std::min(AgreedOf(a), AgreedOf(b));
  }
  // The stretches known of a run; its own stamp, unshifted, when nothing
  // else is.
  KnownStretches StretchesOf(const Entry& run) const {
    return StretchesOfMembers(run.membersStamp, run.size);
  }
  KnownStretches StretchesOfMembers(std::uint64_t membersStamp,
                                    std::size_t size) const;
  // What is known of the stretches of openers that are the first members of
  // a run: the run's, without its last members that the openers leave out.
  // A stretch of the run is the openers' stretch followed by the part left
  // out, so where the run's stretches and the part left out are known
  // alike, so are the openers' (the base of the hash has an inverse). None
  // when the openers are no run's first members.
  KnownStretches StretchesOf(const Openers& openers) const;
  // The depths through which the keys of the stretches of a and b are known
  // alike.
  std::size_t KnownStretchesAlike(const Entry& a, const Entry& b) const;
  std::size_t KnownStretchesAlike(const Entry& run,
                                  const Openers& openers) const;

 private:
  // What to keep when the keys of a and b were found alike through depth
  // depths: b takes the reference of a if it agrees further with it than
  // with its own (its own stamp counting as nothing).
  static void Learn(const Entry& a, const Entry& b, std::size_t depth);
  // Whether the texts from positions a and b, of the members depth places
  // before their runs' last ones, agree, where those known - 1 places
  // before (their suffixes) have keys known to agree: the stretch between
  // is compared.
  bool SameTextFrom(std::size_t a, std::size_t b, const TextKey& key,
                    const TextKey& knownKey) const {
    return runs->SameText(a, b, key.length - knownKey.length);
  }
  // The depths through which the keys of a and b are known to agree, by
  // their entries or by their last keys and their stretches.
  std::size_t KnownKeys(const Entry& a, const Entry& b) const;
  // What to keep when the keys of a and b were found alike below depth.
  void LearnStretches(const Entry& a, const Entry& b, std::size_t depth) const;
  // What a run keeps when its keys and those of openers were found alike
  // below depth: what the openers' stretches are known as, so that the run
  // finds it again with the first members of another run known alike with
  // the same one, as the next passes of the search bring. It takes that
  // in place of what it holds, even where that reaches further: the runs it
  // was compared with meet it again only when one of them changes, the next
  // openers at once, and either way a comparison reads no more than the
  // depths of the shorter sequence.
  void LearnStretches(const Entry& run, const Openers& openers,
                      std::size_t depth) const;
};

template <typename Index, typename Runs>
TextKey RunOrder<Index, Runs>::KeyAt(const Entry& run,
                                     std::size_t depth) const {
  if (depth < kKeptKeys) return run.last[depth];
  if (depth + kKeptFirstKeys >= run.size)
    return run.first[run.size - 1 - depth];
  return runs->RunKeyAt(run.run, depth);
}

template <typename Index, typename Runs>
typename RunOrder<Index, Runs>::Entry RunOrder<Index, Runs>::EntryOf(
    Index run, std::size_t size, std::uint64_t stamp,
    std::uint64_t membersStamp) const {
  Entry entry{run, size, {}, {}, stamp, membersStamp, stamp, size};
  for (std::size_t depth = 0; depth < std::min(size, kKeptKeys); ++depth) {
    entry.last[depth] = runs->RunKeyAt(run, depth);
  }
  for (std::size_t m = 0; m < std::min(size, kKeptFirstKeys); ++m) {
    entry.first[m] = runs->RunKeyAt(run, size - 1 - m);
  }
  return entry;
}

template <typename Index, typename Runs>
void RunOrder<Index, Runs>::Learn(const Entry& a, const Entry& b,
                                  std::size_t depth) {
  const std::size_t through = std::min(depth, AgreedOf(a));
  const std::size_t own = b.reference != b.stamp ? b.agreed : 0;
  if (through > own) {
    b.reference = ReferenceOf(a);
    b.agreed = through;
  }
}

template <typename Index, typename Runs>
void RunOrder<Index, Runs>::MembersChanged(
    StretchTable& table, std::uint64_t before, std::size_t sizeBefore,
    std::uint64_t after, std::size_t size, MembersChange change) {
  KnownStretches known{before, 0, sizeBefore == 0 ? 0 : sizeBefore - 1};
  // The table's entry moves to the new stamp, so that members that keep
  // changing at their ends cost no allocation.
  auto node = table.extract(before);
  if (!node.empty()) known = node.mapped();
  if (change == MembersChange::kOther) return;
  if (change == MembersChange::kLastDropped) {
    // The stretches back from the member before the dropped one are the
    // old ones without the last stretch, which is known alike too.
    if (known.agreed < 2) return;
    ++known.shift;
    --known.agreed;
  }
  known.agreed = std::min(known.agreed, size == 0 ? 0 : size - 1);
  if (known.agreed == 0) return;
  if (node.empty()) {
    table[after] = known;
  } else {
    node.key() = after;
    node.mapped() = known;
    table.insert(std::move(node));
  }
}

template <typename Index, typename Runs>
typename RunOrder<Index, Runs>::KnownStretches
RunOrder<Index, Runs>::StretchesOfMembers(std::uint64_t membersStamp,
                                          std::size_t size) const {
  if (stretches != nullptr) {
    const auto found = stretches->find(membersStamp);
    if (found != stretches->end()) return found->second;
  }
  return {membersStamp, 0, size - 1};
}

template <typename Index, typename Runs>
typename RunOrder<Index, Runs>::KnownStretches
RunOrder<Index, Runs>::StretchesOf(const Openers& openers) const {
  if (openers.membersStamp == 0) return {};
  const std::size_t shift = openers.membersSize - openers.length;
  const KnownStretches held =
      StretchesOfMembers(openers.membersStamp, openers.membersSize);
  if (held.agreed <= shift)
    return {openers.membersStamp, shift, openers.length - 1};
  return {held.reference, held.shift + shift,
          std::min(held.agreed - shift, openers.length - 1)};
}

template <typename Index, typename Runs>
std::size_t RunOrder<Index, Runs>::KnownStretchesAlike(
    const Entry& run, const Openers& openers) const {
  if (openers.membersStamp == 0) return 0;
  const KnownStretches ofRun = StretchesOf(run);
  const KnownStretches ofOpeners = StretchesOf(openers);
  std::size_t known = 0;
  if (ofRun.reference == ofOpeners.reference &&
      ofRun.shift == ofOpeners.shift) {
    known = std::min(ofRun.agreed, ofOpeners.agreed);
  }
  // The run may name the openers' run itself, or the openers the run.
  if (ofRun.reference == openers.membersStamp &&
      ofRun.shift == openers.membersSize - openers.length) {
    known = std::max(known, ofRun.agreed);
  }
  if (ofOpeners.shift == 0 && ofOpeners.reference == run.membersStamp) {
    known = std::max(known, ofOpeners.agreed);
  }
  return std::min({known, run.size - 1, openers.length - 1});
}

template <typename Index, typename Runs>
std::size_t RunOrder<Index, Runs>::KnownStretchesAlike(const Entry& a,
                                                       const Entry& b) const {
  const KnownStretches knownA = StretchesOf(a);
  const KnownStretches knownB = StretchesOf(b);
  std::size_t known = 0;
  if (knownA.reference == knownB.reference && knownA.shift == knownB.shift) {
    known = std::min(knownA.agreed, knownB.agreed);
  }
  // One may name the other's members as they stand.
  if (knownA.shift == 0 && knownA.reference == b.membersStamp) {
    known = std::max(known, knownA.agreed);
  }
  if (knownB.shift == 0 && knownB.reference == a.membersStamp) {
    known = std::max(known, knownB.agreed);
  }
  return std::min({known, a.size - 1, b.size - 1});
}

template <typename Index, typename Runs>
std::size_t RunOrder<Index, Runs>::KnownKeys(const Entry& a,
                                             const Entry& b) const {
  const std::size_t known = KnownAlike(a, b);
  if (stretches == nullptr || !SameKey(a.last[0], b.last[0])) return known;
  return std::max(known, 1 + KnownStretchesAlike(a, b));
}

template <typename Index, typename Runs>
void RunOrder<Index, Runs>::LearnStretches(const Entry& a, const Entry& b,
                                           std::size_t depth) const {
  if (stretches == nullptr || depth < 2) return;
  // Each learns, if that reaches further than what it holds (its own
  // members counting as nothing), what the other holds, so that runs alike
  // come to name one reference, or else the other's members themselves.
  // The table is read once for each, unless they share their members'
  // stamp, so that what a learns is what b reads of itself too.
  const auto learn = [&](const Entry& learner, const KnownStretches& own,
                         const Entry& teacher, const KnownStretches& held) {
    const std::size_t ownAgreed =
        own.reference == learner.membersStamp && own.shift == 0 ? 0
                                                                : own.agreed;
    KnownStretches best{held.reference, held.shift,
                        std::min(depth - 1, held.agreed)};
    const std::size_t direct = std::min(depth - 1, teacher.size - 1);
    if (best.agreed < direct) best = {teacher.membersStamp, 0, direct};
    if (best.agreed <= ownAgreed) return own;
    (*stretches)[learner.membersStamp] = best;
    return best;
  };
  const KnownStretches ofB = StretchesOf(b);
  const KnownStretches ofA = learn(a, StretchesOf(a), b, ofB);
  learn(b, a.membersStamp == b.membersStamp ? StretchesOf(b) : ofB, a, ofA);
}

template <typename Index, typename Runs>
void RunOrder<Index, Runs>::LearnStretches(const Entry& run,
                                           const Openers& openers,
                                           std::size_t depth) const {
  if (stretches == nullptr || openers.membersStamp == 0 || depth < 2) return;
  const KnownStretches held = StretchesOf(openers);
  KnownStretches best{held.reference, held.shift,
                      std::min(depth - 1, held.agreed)};
  const std::size_t direct = std::min(depth - 1, openers.length - 1);
  if (best.agreed < direct) {
    best = {openers.membersStamp, openers.membersSize - openers.length, direct};
  }
  (*stretches)[run.membersStamp] = best;
}

template <typename Index, typename Runs>
bool RunOrder<Index, Runs>::operator()(const Entry& a, const Entry& b) const {
  const auto keyA = [&](std::size_t depth) { return KeyAt(a, depth); };
  const auto keyB = [&](std::size_t depth) { return KeyAt(b, depth); };
  const std::size_t common = std::min(a.size, b.size);
  const std::size_t known = common == 0 ? 0 : std::min(KnownKeys(a, b), common);
  const auto sameText = [&](std::size_t depth, std::size_t from) {
    return SameTextFrom(runs->RunPositionAt(a.run, depth),
                        runs->RunPositionAt(b.run, depth), KeyAt(a, depth),
                        from == 0 ? TextKey{} : KeyAt(a, from - 1));
  };
  const std::size_t depth =
      FirstDifference(keyA, keyB, common, known, sameText);
  if (depth > known) {
    LearnStretches(a, b, depth);
    if (ReferenceOf(a) != ReferenceOf(b)) {
      // The older reference first, mostly the one of the runs already
      // ordered.
      const bool aOlder = ReferenceOf(a) < ReferenceOf(b);
      Learn(aOlder ? a : b, aOlder ? b : a, depth);
      if (ReferenceOf(a) != ReferenceOf(b)) {
        Learn(aOlder ? b : a, aOlder ? a : b, depth);
      }
    }
  }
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
  const auto sameText = [&](std::size_t depth, std::size_t known) {
    return SameTextFrom(runs->RunPositionAt(run.run, depth),
                        openers.positions[openers.length - 1 - depth],
                        KeyAt(run, depth),
                        known == 0 ? TextKey{} : KeyAt(run, known - 1));
  };
  std::size_t known = openers.reference == ReferenceOf(run)
                          ? std::min(openers.agreed, AgreedOf(run))
                          : 0;
  if (stretches != nullptr && SameKey(run.last[0], keyOpeners(0))) {
    known = std::max(known, 1 + KnownStretchesAlike(run, openers));
  }
  known = std::min(known, common);
  const std::size_t depth =
      FirstDifference(keyRun, keyOpeners, common, known, sameText);
  if (depth > known) LearnStretches(run, openers, depth);
  const std::size_t through = std::min(depth, AgreedOf(run));
  if (through > openers.agreed) {
    openers.reference = ReferenceOf(run);
    openers.agreed = through;
  }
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

}  // namespace kelvogen::impl
