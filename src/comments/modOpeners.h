// The openers of the kept text, for the comment removal
// (docs/comment-removal.md, invariants O1 and O3): every opener in a set of
// numbers, which follow text order, and every opener outside the shared runs
// that has a closer in the list of the key of its comment text, whose first
// opener the key index holds, so that the openers with a key are found without
// looking at the others. The index keeps opener numbers alone and reads each
// one's key from its record, which holds it while it is listed. An opener's
// number is its place in the vector and does not change while it is in the
// text. Numbers follow text order: the text's openers are numbered in it, and
// an opener that a removal makes takes the number of the removed copy's opener,
// gone and between the same neighbours. What a key stands for, and what a
// shared run does to its members' keys, is not this unit's concern.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "modCommentKeys.h"
#include "modKeyIndex.h"
#include "modLevelBits.h"

namespace kelvogen::impl {

// Unnamed, as these templates serve the comment removal's translation unit
// (and their tests): taken as that unit's own code, they are inlined as they
// were when they were one file; with external linkage the removal took 2 to
// 4 % more instructions on the families of many openers that share a
// closer (callgrind).
namespace {

// Positions and opener numbers are of type Index, 32 bits when the text
// allows, so that the openers of a long text take little memory.
template <typename Index>
struct Opener {
  // The key of its comment text; in a shared run, the key that the run's
  // change turns into the current one.
  std::uint64_t hash;
  Index position;  // of its "/"
  // The position of the "*" of its "*/", for an opener outside the shared
  // runs; kNone when it is unclosed, in a run (whose closer is its own) or
  // gone.
  Index closer;
  Index length;  // of the comment text, the other half of the key
  // The other openers in the list of its key; kNone at the ends of the list
  // and for an opener that is in none.
  Index keyPrevious;
  Index keyNext;
  Index run;  // the number of its shared run; kNone if in none
};

template <typename Index>
struct OpenerList {
  static constexpr Index kNone = std::numeric_limits<Index>::max();
  std::vector<Opener<Index>> all;  // by number
  // The numbers of the openers in the text, in place of two links in each
  // record: the openers of a text made of them take 32 bytes each, not 40.
  LevelBits inText;
  KeyIndex<Index> keys;  // the first opener in the list of each key

  Opener<Index>& operator[](std::size_t opener) { return all[opener]; }
  const Opener<Index>& operator[](std::size_t opener) const {
    return all[opener];
  }

  bool InRun(Index opener) const { return all[opener].run != kNone; }

  // The first opener in text order, and an opener's neighbours in it;
  // kNone at the ends.
  Index First() const { return Found(inText.NextFrom(0)); }
  Index Next(Index opener) const { return Found(inText.NextFrom(opener + 1u)); }
  Index Previous(Index opener) const {
    return opener == 0 ? kNone : Found(inText.PreviousTo(opener - 1u));
  }
  static Index Found(std::size_t number) {
    return number == LevelBits::kNoBit ? kNone : static_cast<Index>(number);
  }

  // The key an opener holds.
  TextKey StoredKey(Index opener) const {
    return {all[opener].hash, all[opener].length};
  }

  // The first opener in the list of key; kNone if there is none.
  Index FirstWithKey(const TextKey& key) const {
    return keys.Find(key, [this](Index o) { return StoredKey(o); });
  }

  // Puts all, which holds openers in text order and in no list, in the
  // text, and lists those with a closer by their keys.
  void ThreadInTextOrder() {
    inText = LevelBits(all.size());
    for (std::size_t o = 0; o < all.size(); ++o) {
      inText.Set(o);
      if (all[o].closer != kNone) Link(static_cast<Index>(o));
    }
  }

  // Puts an opener outside the shared runs, with a closer, first in the list
  // of its key.
  void Link(Index opener) {
    Opener<Index>& o = all[opener];
    assert(o.run == kNone && o.closer != kNone);
    const TextKey key{o.hash, o.length};
    const auto stored = [this](Index held) { return StoredKey(held); };
    const Index head = keys.Find(key, stored);
    o.keyPrevious = kNone;
    o.keyNext = head;
    if (head != kNone) all[head].keyPrevious = opener;
    keys.Set(key, opener, stored);
  }

  // Takes a linked opener out of the list of its key, before its key
  // changes.
  void Unlink(Index opener) {
    Opener<Index>& o = all[opener];
    if (o.keyNext != kNone) all[o.keyNext].keyPrevious = o.keyPrevious;
    if (o.keyPrevious != kNone) {
      all[o.keyPrevious].keyNext = o.keyNext;
    } else {
      keys.Set({o.hash, o.length}, o.keyNext,
               [this](Index held) { return StoredKey(held); });
    }
    o.keyPrevious = o.keyNext = kNone;
  }

  // Gives an opener outside the shared runs its new closer and key, and
  // lists it by that key; kNone as closer leaves it unclosed and unlisted.
  void Rekey(Index opener, std::size_t closer, const TextKey& key) {
    Opener<Index>& o = all[opener];
    if (o.closer != kNone) Unlink(opener);
    o.closer = static_cast<Index>(closer);
    if (closer == kNone) return;  // unclosed now; never a copy
    o.hash = key.hash;
    o.length = static_cast<Index>(key.length);
    Link(opener);
  }

  // Takes an opener, listed by key nowhere any more, out of the text order
  // for good.
  void TakeOut(Index opener) {
    Opener<Index>& o = all[opener];
    assert(o.run == kNone && o.keyPrevious == kNone && o.keyNext == kNone);
    inText.Clear(opener);
    o.closer = kNone;
    o.length = 0;
  }

  // Puts an unclosed opener at position in the text under the number of
  // gone, an opener taken out for good that stood between the same
  // neighbours, so that numbers still follow text order and the vector,
  // reserved for the openers of the text, never grows (growing it would
  // hold the old and the new records at once).
  void InsertAt(std::size_t position, Index gone) {
    assert(!inText.Has(gone) && all[gone].closer == kNone &&
           all[gone].run == kNone && all[gone].keyPrevious == kNone &&
           all[gone].keyNext == kNone);
    assert(Previous(gone) == kNone || all[Previous(gone)].position < position);
    assert(Next(gone) == kNone || position < all[Next(gone)].position);
    all[gone] = {0,    static_cast<Index>(position), kNone, 0, kNone, kNone,
                 kNone};
    inText.Set(gone);
  }
};

}  // namespace

}  // namespace kelvogen::impl
